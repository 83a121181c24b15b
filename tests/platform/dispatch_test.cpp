#include "platform/dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::DispatchGroup;
using platform::SerialQueue;
using platform::WaitResult;

TEST(SerialQueueTest, RunsBlocksOneAtATimeInQueueOrder) {
  std::vector<int> order;  // unguarded on purpose: TSan flags any overlap
  {
    SerialQueue queue("test");
    for (int i = 0; i < 1000; ++i) queue.async([&order, i] { order.push_back(i); });
  }
  ASSERT_EQ(order.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueueTest, SyncReturnsAfterTheBlockAndEarlierBlocksRan) {
  SerialQueue queue("test");
  int value = 0;
  queue.async([&] { value = 1; });
  queue.sync([&] { value *= 10; });
  EXPECT_EQ(value, 10);
  EXPECT_EQ(queue.label(), "test");
}

TEST(SerialQueueTest, SyncFromItsOwnQueueIsRefusedInsteadOfDeadlocking) {
  SerialQueue queue("test");
  bool refused = false;
  queue.sync([&] {
    EXPECT_TRUE(queue.isCurrent());
    try {
      queue.sync([] {});
    } catch (const std::logic_error&) {
      refused = true;
    }
  });
  EXPECT_TRUE(refused);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(DispatchGroupTest, WaitSucceedsOnceEveryEnterHasItsLeave) {
  DispatchGroup group;
  std::latch started(3);
  std::atomic<bool> release{false};
  for (int i = 0; i < 3; ++i) {
    group.enter();
    platform::dispatchGlobal([group, &started, &release]() mutable {
      started.count_down();
      while (!release.load()) std::this_thread::yield();
      group.leave();
    });
  }
  started.wait();
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(0)), WaitResult::timedOut);
  release = true;
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(60)), WaitResult::success);
}

TEST(DispatchGroupTest, AnEmptyGroupSucceedsEvenWithAPastDeadline) {
  DispatchGroup group;
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(-5)), WaitResult::success);
}

TEST(DispatchGroupTest, TimesOutAtTheDeadlineWhileWorkIsInFlight) {
  DispatchGroup group;
  group.enter();
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(0.05)), WaitResult::timedOut);
  group.leave();
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(0)), WaitResult::success);
}

TEST(DispatchTimeTest, ZeroOrNegativeIsNotAfterNowAndHugeDoesNotOverflow) {
  auto before = std::chrono::steady_clock::now();
  auto zero = platform::dispatchTimeFromNow(0);
  auto negative = platform::dispatchTimeFromNow(-1e300);
  auto after = std::chrono::steady_clock::now();
  EXPECT_LE(zero, after);
  EXPECT_LE(negative, after);
  EXPECT_GT(platform::dispatchTimeFromNow(1e300), before + 24h * 365 * 100);
  EXPECT_GE(platform::dispatchTimeFromNow(2), before + 2s);
}

}  // namespace
