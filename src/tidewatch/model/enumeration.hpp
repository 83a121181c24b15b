// Integer-valued enumerations of the event model. Each is an enum class over std::int64_t whose
// cases are listed once, in an X-macro, with their integers; the same list gives the table that
// "from an integer" consults, so an integer between two cases names no case.
//
//   #define TIDEWATCH_CASES_ESSetOrClear(X) X(ES_SET, 0) X(ES_CLEAR, 1)
//   TIDEWATCH_ENUM(ESSetOrClear);          // header
//   TIDEWATCH_ENUM_TABLE(ESSetOrClear)     // one .cpp
//
// The JSON form of a case is its integer; the generic reader fails with dataCorrupted on a number
// that names no case. Thread-safe: the tables are constants.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace tidewatch {

struct EnumCase {
  std::int64_t value;
  std::string_view name;
};

// The cases of one enumeration in declaration order, which is ascending by integer for every
// enumeration of the model (checked where the table is defined).
struct EnumDescriptor {
  std::string_view name;
  std::span<const EnumCase> cases;

  const EnumCase* find(std::int64_t value) const noexcept {
    auto it = std::lower_bound(cases.begin(), cases.end(), value,
                               [](const EnumCase& c, std::int64_t v) { return c.value < v; });
    return it != cases.end() && it->value == value ? &*it : nullptr;
  }
};

template <class E>
concept ModelEnumeration = std::is_enum_v<E> && requires(E e) {
  { enumDescriptor(e) } -> std::same_as<const EnumDescriptor&>;
};

// The case with this integer, or none.
template <ModelEnumeration E>
std::optional<E> fromInteger(std::int64_t value) {
  if (enumDescriptor(E{}).find(value) == nullptr) return std::nullopt;
  return static_cast<E>(value);
}

template <ModelEnumeration E>
constexpr std::int64_t toInteger(E e) {
  return static_cast<std::int64_t>(e);
}

// The case's name as the system spells the constant (an identifier, never part of any JSON).
template <ModelEnumeration E>
std::string_view caseName(E e) {
  const EnumCase* c = enumDescriptor(e).find(toInteger(e));
  return c ? c->name : std::string_view{};
}

namespace detail {

constexpr bool ascendingAndUnique(std::span<const EnumCase> cases) {
  for (std::size_t i = 1; i < cases.size(); ++i) {
    if (cases[i - 1].value >= cases[i].value) return false;
  }
  return true;
}

// The case name lower-cased, split at "_", its first four parts dropped (for an event kind the
// common "ES", "EVENT", "TYPE" and the action part) and the rest joined with "_".
std::string shortNameOfCase(std::string_view caseName);

}  // namespace detail
}  // namespace tidewatch

// TIDEWATCH_ENUM(Name) declares the enumeration whose cases TIDEWATCH_CASES_Name(X) lists as
// X(name, integer); TIDEWATCH_ENUM_TABLE(Name) defines its table, once, in a .cpp.
#define TIDEWATCH_ENUM(Name)                                                              \
  enum class Name : std::int64_t { TIDEWATCH_CASES_##Name(TIDEWATCH_DETAIL_ENUMERATOR) }; \
  const ::tidewatch::EnumDescriptor& enumDescriptor(Name) noexcept

#define TIDEWATCH_ENUM_TABLE(Name)                                                         \
  const ::tidewatch::EnumDescriptor& enumDescriptor(Name) noexcept {                       \
    static constexpr ::tidewatch::EnumCase kCases[] = {                                    \
        TIDEWATCH_CASES_##Name(TIDEWATCH_DETAIL_ENUM_CASE)};                               \
    static_assert(::tidewatch::detail::ascendingAndUnique(kCases), #Name " out of order"); \
    static constexpr ::tidewatch::EnumDescriptor kDescriptor{#Name, kCases};               \
    return kDescriptor;                                                                    \
  }

#define TIDEWATCH_DETAIL_ENUMERATOR(name, value) name = value,
#define TIDEWATCH_DETAIL_ENUM_CASE(name, value) ::tidewatch::EnumCase{value, #name},
