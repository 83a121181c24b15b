/*
 * Tests the dispatch primitives in platform/dispatch.hpp. SerialQueue runs blocks one at a time in
 * the order given and refuses a nested sync. DispatchGroup waits, up to a deadline from
 * dispatchTimeFromNow, until every enter has its leave. EndRequest is a flag shared by its copies
 * that cuts sleepFor short. WorkItemGroup starts named items that each get an EndRequest; its wait
 * returns the names of items still running, and runningInProcess counts items across all groups
 * until each one ends.
 */
#include "platform/dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::DispatchGroup;
using platform::EndRequest;
using platform::SerialQueue;
using platform::WaitResult;
using platform::WorkItemGroup;
using Names = std::vector<std::string>;

TEST(SerialQueueTest, RunsBlocksOneAtATimeInQueueOrder) {
  std::vector<int> order;  // unguarded on purpose: TSan flags any overlap
  {
    SerialQueue queue("test");
    // Destroying the queue at the end of this scope leaves all 1000 blocks run, which the checks
    // below depend on.
    for (int i = 0; i < 1000; ++i) queue.async([&order, i] { order.push_back(i); });
  }
  ASSERT_EQ(order.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueueTest, SyncReturnsAfterTheBlockAndEarlierBlocksRan) {
  SerialQueue queue("test");
  int value = 0;
  queue.async([&] { value = 1; });
  // sync runs after the earlier async block, so the value is 1 * 10 = 10, not 0.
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
      // A sync from inside the queue's own block throws std::logic_error instead of waiting on
      // itself.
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
    // The group is captured by copy and the lambda is mutable so leave can be called on it; the
    // copies share one count, since these leaves let the original's wait succeed.
    platform::dispatchGlobal([group, &started, &release]() mutable {
      started.count_down();
      while (!release.load()) std::this_thread::yield();
      group.leave();
    });
  }
  started.wait();
  // All three are entered and spinning, so a deadline of now gives timedOut.
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(0)), WaitResult::timedOut);
  release = true;
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(60)), WaitResult::success);
}

TEST(DispatchGroupTest, AnEmptyGroupSucceedsEvenWithAPastDeadline) {
  DispatchGroup group;
  // With no enter outstanding, wait succeeds even at a deadline 5 seconds in the past.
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
  // 1e300 seconds gives a time more than a hundred years out rather than an overflowed, earlier
  // one.
  EXPECT_GT(platform::dispatchTimeFromNow(1e300), before + 24h * 365 * 100);
  EXPECT_GE(platform::dispatchTimeFromNow(2), before + 2s);
}

TEST(EndRequestTest, CutsASleepShortAndIsSeenByEveryCopy) {
  EndRequest end;
  const EndRequest copy = end;
  // sleepFor returns true only when a request cuts the sleep short; with none it sleeps the whole
  // time and returns false.
  EXPECT_FALSE(copy.sleepFor(1ms));  // nobody asked: the whole duration, then false
  std::thread requester([&] { end.request(); });
  // Without the request this would sleep for an hour.
  EXPECT_TRUE(copy.sleepFor(1h));
  requester.join();
  EXPECT_TRUE(copy.requested());
  EXPECT_FALSE(EndRequest().requested());
}

TEST(WorkItemGroupTest, WaitNamesTheItemsStillRunningInStartOrderUntilTheyEnd) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  WorkItemGroup group;
  // An item that has already ended is not named by wait.
  group.start("done", [](const EndRequest&) {});
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(60)), Names{});
  group.start("first", [released](const EndRequest&) { released.wait(); });
  group.start("second", [released](const EndRequest&) { released.wait(); });
  // Both items block on the shared future, so a deadline of now names them in the order they were
  // started.
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(0)), (Names{"first", "second"}));
  release.set_value();
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(60)), Names{});
}

// What an item was given goes with it: once the group says it has ended, nothing it held is left.
TEST(WorkItemGroupTest, AnItemThatEndedHoldsNothingAnyMore) {
  auto given = std::make_shared<int>(7);
  std::weak_ptr<int> watch = given;
  WorkItemGroup group;
  // The callable owns the only other reference; once wait reports the item ended, the weak_ptr
  // must have expired.
  group.start("holder", [given = std::move(given)](const EndRequest&) { EXPECT_EQ(*given, 7); });
  EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(60)), Names{});
  EXPECT_TRUE(watch.expired());
}

TEST(WorkItemGroupTest, RequestEndReachesEveryItemAndDestructionEndsAndJoinsThem) {
  // runningInProcess counts across the whole process, so only the difference from before is
  // checked.
  const std::size_t before = WorkItemGroup::runningInProcess();
  std::atomic<int> ended{0};
  {
    WorkItemGroup group;
    for (const char* name : {"a", "b"}) {
      group.start(name, [&ended](const EndRequest& end) {
        // Each item sleeps until a request cuts the sleep short.
        while (!end.sleepFor(1h)) {
        }
        ++ended;
      });
    }
    EXPECT_EQ(WorkItemGroup::runningInProcess(), before + 2);
    group.requestEnd();
    EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(60)), Names{});
    EXPECT_EQ(ended.load(), 2);

    // An item started after the request sees it at once; the group's end joins it.
    group.start("late", [&ended](const EndRequest& end) {
      // The request stays set, so an item started after it sees it at once.
      EXPECT_TRUE(end.requested());
      ++ended;
    });
  }
  // Three items ended: the two woken by requestEnd and "late", which the group's destruction
  // waited for.
  EXPECT_EQ(ended.load(), 3);
  EXPECT_EQ(WorkItemGroup::runningInProcess(), before);
}

TEST(WorkItemGroupTest, DestructionAsksTheItemsToEndWithoutARequestOfTheOwner) {
  std::atomic<bool> ended{false};
  {
    WorkItemGroup group;
    // Ends only when its sleep is cut short, which only the group's destruction can do here.
    group.start("waiting", [&ended](const EndRequest& end) {
      while (!end.sleepFor(1h)) {
      }
      ended = true;
    });
  }
  EXPECT_TRUE(ended.load());
}

// An item that ignores the request is let go: the group ends without it, and it runs on, alone
// with what it owns, until it ends by itself.
TEST(WorkItemGroupTest, AnAbandonedItemNoLongerHoldsUpTheGroup) {
  const std::size_t before = WorkItemGroup::runningInProcess();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    WorkItemGroup group;
    group.start("stuck", [released](const EndRequest&) { released.wait(); });
    group.requestEnd();
    // The item ignores the request, so it is still named at the deadline.
    EXPECT_EQ(group.wait(platform::dispatchTimeFromNow(0)), Names{"stuck"});
    // Once abandoned, the item no longer holds up the group's destruction, but it is still counted
    // by runningInProcess until it returns.
    group.abandonRunning();
  }
  EXPECT_EQ(WorkItemGroup::runningInProcess(), before + 1);
  release.set_value();
  // Polls every 10 ms for up to 60 seconds for the released item to leave the count.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (WorkItemGroup::runningInProcess() != before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(WorkItemGroup::runningInProcess(), before);
}

}  // namespace
