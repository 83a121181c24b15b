/*
 * Builds the table of every EventType case from the X-macro list and derives each kind's short
 * event name once, so shortName() can look a name up by the kind's value.
 */
#include "tidewatch/model/event_type.hpp"

#include <array>
#include <string_view>

namespace tidewatch {

TIDEWATCH_ENUM_TABLE(EventType)

namespace {

#define TIDEWATCH_DETAIL_EVENT_TYPE(name, value) EventType::name,
constexpr EventType kAllCases[] = {TIDEWATCH_CASES_EventType(TIDEWATCH_DETAIL_EVENT_TYPE)};
#undef TIDEWATCH_DETAIL_EVENT_TYPE

constexpr std::size_t kCaseCount = std::size(kAllCases);
// The system's kinds sit at the position of their own value, so shortName() needs no search.
constexpr std::int64_t kSystemCaseCount = 147;
// Checked at compile time: the cases 0 to 146 each sit at the index equal to their value, and
// exactly one case, the network flow, follows them.
constexpr bool systemCasesAtTheirValue() {
  for (std::int64_t i = 0; i < kSystemCaseCount; ++i) {
    if (toInteger(kAllCases[i]) != i) return false;
  }
  return kCaseCount == kSystemCaseCount + 1;
}
static_assert(systemCasesAtTheirValue());

}  // namespace

template <>
std::span<const EventType> allCases<EventType>() {
  return kAllCases;
}

const std::string& shortName(EventType type) {
  // Built on the first call only; the language makes this static's initialization thread-safe.
  static const std::array<std::string, kCaseCount> kNames = [] {
    std::array<std::string, kCaseCount> names;
    for (std::size_t i = 0; i < kCaseCount; ++i) {
      names[i] = detail::shortNameOfCase(caseName(kAllCases[i]));
    }
    return names;
  }();
  static const std::string kNone;
  const std::int64_t value = toInteger(type);
  if (value >= 0 && value < kSystemCaseCount) return kNames[value];
  // 90210 lies outside the system's range, so its name comes from the last slot; any value outside
  // 0 to 146 other than 90210 gets kNone.
  if (type == EventType::ES_EVENT_TYPE_NOTIFY_NETWORKFLOW) return kNames[kCaseCount - 1];
  return kNone;
}

}  // namespace tidewatch
