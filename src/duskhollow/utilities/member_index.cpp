#include "duskhollow/utilities/member_index.hpp"

#include <algorithm>
#include <functional>

namespace duskhollow::detail {

namespace {
constexpr unsigned kInitialBits = 4;
}  // namespace

std::uint32_t MemberIndex::fingerprint(std::string_view key) {
  // Spread the library hash once more: the slot is taken from the fingerprint's top bits.
  std::uint64_t hash = std::hash<std::string_view>{}(key)*0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(hash >> 32);
}

void MemberIndex::insert(std::uint32_t print, MemberSpan span) {
  // Keep the table at most three quarters full so that a miss ends after a few probes.
  if ((size_ + 1) * 4 > slots_.size() * 3) grow();
  Slot slot = home(print);
  while (slots_[slot].length != 0) slot = (slot + 1) & (slots_.size() - 1);
  slots_[slot] = Entry{span.offset, span.length, print};
  ++size_;
}

void MemberIndex::update(Slot slot, MemberSpan span) {
  slots_[slot].offset = span.offset;
  slots_[slot].length = span.length;
}

std::vector<MemberIndex::Slot> MemberIndex::slotsInFileOrder() const {
  std::vector<Slot> order;
  order.reserve(size_);
  for (Slot slot = 0; slot < slots_.size(); ++slot) {
    if (slots_[slot].length != 0) order.push_back(slot);
  }
  std::sort(order.begin(), order.end(),
            [this](Slot a, Slot b) { return slots_[a].offset < slots_[b].offset; });
  return order;
}

void MemberIndex::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  size_ = 0;
  shift_ = 32;
}

void MemberIndex::grow() {
  std::vector<Entry> old = std::move(slots_);
  unsigned bits = old.empty() ? kInitialBits : 32 - shift_ + 1;
  slots_.assign(std::size_t{1} << bits, Entry{});
  shift_ = 32 - bits;
  size_ = 0;
  for (const Entry& entry : old) {
    if (entry.length != 0) insert(entry.print, MemberSpan{entry.offset, entry.length});
  }
}

}  // namespace duskhollow::detail
