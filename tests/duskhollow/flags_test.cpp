/*
 * Checks the two flag cells, `Atomic` and `LogAtomic`: that they are separate non-polymorphic
 * types with their own queue labels, that a read returns the initial value and then the last
 * write, that they hold types with no default constructor, and that readers on other threads see a
 * write once it has returned.
 */
#include "duskhollow/flags.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

using duskhollow::Atomic;
using duskhollow::LogAtomic;

TEST(Flags, TheTwoCellsAreDistinctTypesWithTheirOwnQueueLabels) {
  // Both asserts are checked at compile time, so the test fails to build if the two cells become
  // one type or gain a virtual function.
  static_assert(!std::is_same_v<Atomic<bool>, LogAtomic<bool>>);
  static_assert(!std::is_polymorphic_v<Atomic<bool>>);
  Atomic<bool> stop(false);
  LogAtomic<bool> logging(false);
  EXPECT_EQ(stop.queueLabel(), "Atomic Serial Queue");
  EXPECT_EQ(logging.queueLabel(), "Atomic Serial Queue for Logging");
}

TEST(Flags, ReadReturnsTheInitialValueThenWhatWasWritten) {
  Atomic<bool> stop(false);
  LogAtomic<bool> logging(true);
  EXPECT_FALSE(stop.value());
  EXPECT_TRUE(logging.value());
  stop.setValue(true);
  stop.setValue(true);  // writing the value it holds changes nothing a reader sees
  logging.setValue(false);
  EXPECT_TRUE(stop.value());
  EXPECT_FALSE(logging.value());
}

TEST(Flags, HoldsValuesThatAreNotDefaultConstructible) {
  struct Tag {
    explicit Tag(std::string text) : text(std::move(text)) {}
    std::string text;
  };
  // `Tag` has no default constructor, so the cell can only be built from a value and assigned
  // whole.
  Atomic<Tag> cell(Tag("first"));
  cell.setValue(Tag("second"));
  EXPECT_EQ(cell.value().text, "second");
}

// Readers on several threads see false or true while the main thread writes, and every read that
// starts after the write has returned sees true. Run under ThreadSanitizer.
TEST(Flags, ReadersOnOtherThreadsSeeTheWriteOnceItHasReturned) {
  auto stop = std::make_shared<Atomic<bool>>(false);
  std::atomic<bool> written{false};
  std::atomic<int> lateFalseReads{0};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    // Each reader holds its own copy of the `shared_ptr`, and shares `written`, `reads` and
    // `lateFalseReads` by reference.
    readers.emplace_back([&, stop] {
      for (int n = 0; n < 2000; ++n) {
        // `written` is loaded before the cell is read. Main sets it only after `setValue` has
        // returned, so a true `wasWritten` followed by a false value is a read that began after
        // the write and still missed it.
        const bool wasWritten = written.load();
        const bool value = stop->value();
        if (wasWritten && !value) ++lateFalseReads;
        ++reads;
      }
    });
  }
  while (reads.load() < 1000) std::this_thread::yield();
  stop->setValue(true);
  written.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(lateFalseReads.load(), 0);
  EXPECT_TRUE(stop->value());
}

}  // namespace
