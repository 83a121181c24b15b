// Where each member of a result file lies, without holding any key or value text: a slot keeps a
// 32-bit fingerprint of the key and the member's position (16 bytes), and a lookup confirms a
// fingerprint match against the file itself. Members are never removed. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace duskhollow::detail {

// A member's record in the file: its leading newline, the member, and the comma after it.
struct MemberSpan {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

class MemberIndex {
 public:
  using Slot = std::size_t;

  static std::uint32_t fingerprint(std::string_view key);

  // The slot of the member whose fingerprint is `print` and for which isKey(span) holds.
  template <class IsKey>
  std::optional<Slot> find(std::uint32_t print, IsKey&& isKey) const {
    if (slots_.empty()) return std::nullopt;
    for (Slot slot = home(print);; slot = (slot + 1) & (slots_.size() - 1)) {
      const Entry& entry = slots_[slot];
      if (entry.length == 0) return std::nullopt;
      if (entry.print == print && isKey(MemberSpan{entry.offset, entry.length})) return slot;
    }
  }

  // Adds a member whose key is not in the index yet.
  void insert(std::uint32_t print, MemberSpan span);

  MemberSpan span(Slot slot) const { return {slots_[slot].offset, slots_[slot].length}; }
  void update(Slot slot, MemberSpan span);

  // Every occupied slot, ordered by the position of its member in the file.
  std::vector<Slot> slotsInFileOrder() const;

  std::size_t size() const { return size_; }
  void clear();

 private:
  struct Entry {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;  // 0 marks a free slot: a record is never empty
    std::uint32_t print = 0;
  };

  // The slot's position comes from the fingerprint alone, so growing needs no key text.
  Slot home(std::uint32_t print) const { return static_cast<Slot>(print) >> shift_; }
  void grow();

  std::vector<Entry> slots_;  // a power of two in size, linear probing
  std::size_t size_ = 0;
  unsigned shift_ = 32;
};

}  // namespace duskhollow::detail
