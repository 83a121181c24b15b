/*
 * Tests `MemberIndex`, which files each span under a 32-bit fingerprint and uses a caller
 * predicate to tell apart spans whose fingerprints collide. `update` moves a span,
 * `slotsInFileOrder` lists spans by ascending offset, and `clear` empties the index.
 */
#include "duskhollow/utilities/member_index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using duskhollow::detail::MemberIndex;
using duskhollow::detail::MemberSpan;

// Members told apart by their offset alone, as the file would tell them apart by their key.
auto at(std::uint64_t offset) {
  // Stands in for the key comparison: a slot matches only if its span starts at `offset`.
  return [offset](MemberSpan span) { return span.offset == offset; };
}

TEST(MemberIndexTest, KeysSharingAFingerprintStayApartThroughGrowth) {
  MemberIndex index;
  constexpr std::uint32_t kShared = 0xDEADBEEF;
  constexpr std::uint64_t kMembers = 1000;
  for (std::uint64_t i = 0; i < kMembers; ++i) {
    // Every third member gets `kShared`, so 334 of the 1000 spans collide on one fingerprint while
    // the index grows.
    std::uint32_t print = i % 3 == 0 ? kShared : static_cast<std::uint32_t>(i * 2654435761u);
    // The offsets end in 1 and are unique, and the length `i + 7` shows that the right span was
    // found.
    index.insert(print, MemberSpan{i * 10 + 1, static_cast<std::uint32_t>(i + 7)});
  }
  EXPECT_EQ(index.size(), kMembers);
  for (std::uint64_t i = 0; i < kMembers; ++i) {
    std::uint32_t print = i % 3 == 0 ? kShared : static_cast<std::uint32_t>(i * 2654435761u);
    auto slot = index.find(print, at(i * 10 + 1));
    ASSERT_TRUE(slot) << i;
    EXPECT_EQ(index.span(*slot).length, i + 7);
  }
  // Offset 2 was never inserted, so even the crowded shared fingerprint must report a miss. Offset
  // 1 sits under `kShared`, not under 12345.
  EXPECT_FALSE(index.find(kShared, at(2)));
  EXPECT_FALSE(index.find(12345, at(1)));
}

TEST(MemberIndexTest, AnUpdatedMemberMovesInFileOrder) {
  MemberIndex index;
  for (std::uint64_t offset : {30u, 10u, 20u}) {
    // Inserted out of offset order, each under the fingerprint of its own decimal text.
    index.insert(MemberIndex::fingerprint(std::to_string(offset)), MemberSpan{offset, 5});
  }
  auto first = index.find(MemberIndex::fingerprint("10"), at(10));
  ASSERT_TRUE(first);
  index.update(*first, MemberSpan{40, 6});

  std::vector<std::uint64_t> offsets;
  for (MemberIndex::Slot slot : index.slotsInFileOrder())
    offsets.push_back(index.span(slot).offset);
  // Sorted by offset, not by insertion order: the updated member now comes last at 40.
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{20, 30, 40}));
  EXPECT_FALSE(index.find(MemberIndex::fingerprint("10"), at(10)));

  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.find(MemberIndex::fingerprint("20"), at(20)));
}

}  // namespace
