// CodeSigningFlags: the code-signing status flags of a process as a set of named bits over one
// signed 64-bit integer. Every integer is a valid value; bits without a name stay as they are.
// JSON form: the bare integer. A value type; thread-safe as any constant.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

class CodeSigningFlags {
 public:
  constexpr CodeSigningFlags() = default;  // the empty set
  constexpr explicit CodeSigningFlags(std::int64_t rawValue) : rawValue_(rawValue) {}
  // The union of the given flags.
  constexpr CodeSigningFlags(std::initializer_list<CodeSigningFlags> flags) {
    for (CodeSigningFlags flag : flags) rawValue_ |= flag.rawValue_;
  }

  static const CodeSigningFlags CS_VALID;
  static const CodeSigningFlags CS_ADHOC;
  static const CodeSigningFlags CS_GET_TASK_ALLOW;
  static const CodeSigningFlags CS_INSTALLER;
  static const CodeSigningFlags CS_HARD;
  static const CodeSigningFlags CS_KILL;
  static const CodeSigningFlags CS_CHECK_EXPIRATION;
  static const CodeSigningFlags CS_RESTRICT;
  static const CodeSigningFlags CS_ENFORCEMENT;
  static const CodeSigningFlags CS_REQUIRE_LV;
  static const CodeSigningFlags CS_ENTITLEMENTS_VALIDATED;
  static const CodeSigningFlags CS_NVRAM_UNRESTRICTED;
  static const CodeSigningFlags CS_EXEC_SET_HARD;
  static const CodeSigningFlags CS_EXEC_SET_KILL;
  static const CodeSigningFlags CS_EXEC_SET_ENFORCEMENT;
  static const CodeSigningFlags CS_EXEC_INHERIT_SIP;
  static const CodeSigningFlags CS_KILLED;
  static const CodeSigningFlags CS_DYLD_PLATFORM;
  static const CodeSigningFlags CS_PLATFORM_BINARY;
  static const CodeSigningFlags CS_PLATFORM_PATH;
  static const CodeSigningFlags CS_DEBUGGED;
  static const CodeSigningFlags CS_SIGNED;
  static const CodeSigningFlags CS_DEV_CODE;
  static const CodeSigningFlags CS_DATAVAULT_CONTROLLER;
  // Masks of several flags; they have no bit of their own and no place in the text form.
  static const CodeSigningFlags CS_ALLOWED_MACHO;
  static const CodeSigningFlags CS_ENTITLEMENT_FLAGS;

  constexpr std::int64_t rawValue() const { return rawValue_; }

  // `union` is a keyword here, hence unionWith.
  constexpr CodeSigningFlags unionWith(CodeSigningFlags other) const {
    return CodeSigningFlags(rawValue_ | other.rawValue_);
  }
  constexpr CodeSigningFlags intersection(CodeSigningFlags other) const {
    return CodeSigningFlags(rawValue_ & other.rawValue_);
  }
  constexpr CodeSigningFlags symmetricDifference(CodeSigningFlags other) const {
    return CodeSigningFlags(rawValue_ ^ other.rawValue_);
  }
  constexpr CodeSigningFlags subtracting(CodeSigningFlags other) const {
    return CodeSigningFlags(rawValue_ & ~other.rawValue_);
  }
  constexpr void formUnion(CodeSigningFlags other) { rawValue_ |= other.rawValue_; }
  constexpr void formIntersection(CodeSigningFlags other) { rawValue_ &= other.rawValue_; }
  constexpr void formSymmetricDifference(CodeSigningFlags other) { rawValue_ ^= other.rawValue_; }
  constexpr void subtract(CodeSigningFlags other) { rawValue_ &= ~other.rawValue_; }

  // True when every bit of `flags` is set.
  constexpr bool contains(CodeSigningFlags flags) const {
    return (rawValue_ & flags.rawValue_) == flags.rawValue_;
  }
  constexpr bool isSubset(CodeSigningFlags other) const { return other.contains(*this); }
  constexpr bool isSuperset(CodeSigningFlags other) const { return contains(other); }
  constexpr bool isDisjoint(CodeSigningFlags other) const {
    return (rawValue_ & other.rawValue_) == 0;
  }
  constexpr bool isEmpty() const { return rawValue_ == 0; }

  struct InsertResult;
  // Sets the bits of `flags`.
  constexpr InsertResult insert(CodeSigningFlags flags);
  // Clears the bits of `flags`; returns those of them that were set, or nothing when none was.
  constexpr std::optional<CodeSigningFlags> remove(CodeSigningFlags flags) {
    const CodeSigningFlags before = intersection(flags);
    subtract(flags);
    return before.isEmpty() ? std::nullopt : std::optional(before);
  }
  // Sets the bits of `flags`; returns those of them that were set, or nothing when none was.
  constexpr std::optional<CodeSigningFlags> update(CodeSigningFlags flags) {
    const CodeSigningFlags before = intersection(flags);
    formUnion(flags);
    return before.isEmpty() ? std::nullopt : std::optional(before);
  }

  constexpr bool isSigned() const { return contains(CodeSigningFlags(0x20000000)); }

  // The names of the named flags that are set, in ascending bit order, joined with " | ";
  // the empty text when none is set. Bits without a name add nothing.
  std::string description() const;

  constexpr bool operator==(const CodeSigningFlags&) const = default;

  bool readJSON(const ::simdjson::dom::element& value, detail::Reader& reader);
  void writeJSON(detail::JsonWriter& writer) const;

 private:
  std::int64_t rawValue_ = 0;
};

struct CodeSigningFlags::InsertResult {
  bool inserted;                       // some bit of the given flags was missing before
  CodeSigningFlags memberAfterInsert;  // the given flags
};

constexpr CodeSigningFlags::InsertResult CodeSigningFlags::insert(CodeSigningFlags flags) {
  const bool inserted = !contains(flags);
  formUnion(flags);
  return {inserted, flags};
}

inline constexpr CodeSigningFlags CodeSigningFlags::CS_VALID{0x1};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_ADHOC{0x2};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_GET_TASK_ALLOW{0x4};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_INSTALLER{0x8};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_HARD{0x100};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_KILL{0x200};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_CHECK_EXPIRATION{0x400};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_RESTRICT{0x800};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_ENFORCEMENT{0x1000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_REQUIRE_LV{0x2000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_ENTITLEMENTS_VALIDATED{0x4000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_NVRAM_UNRESTRICTED{0x8000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_EXEC_SET_HARD{0x100000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_EXEC_SET_KILL{0x200000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_EXEC_SET_ENFORCEMENT{0x400000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_EXEC_INHERIT_SIP{0x800000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_KILLED{0x1000000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_DYLD_PLATFORM{0x2000000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_PLATFORM_BINARY{0x4000000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_PLATFORM_PATH{0x8000000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_DEBUGGED{0x10000000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_SIGNED{0x20000000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_DEV_CODE{0x40000000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_DATAVAULT_CONTROLLER{0x80000000};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_ALLOWED_MACHO{0x3F02};
inline constexpr CodeSigningFlags CodeSigningFlags::CS_ENTITLEMENT_FLAGS{0x8000800C};

}  // namespace tidewatch

template <>
struct std::hash<tidewatch::CodeSigningFlags> {
  std::size_t operator()(tidewatch::CodeSigningFlags flags) const noexcept {
    return std::hash<std::int64_t>{}(flags.rawValue());
  }
};
