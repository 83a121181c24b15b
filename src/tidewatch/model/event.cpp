/*
 * Maps event names to payload alternatives in both directions. kNames, kKinds and kReaders are all
 * built from TIDEWATCH_EVENTS in key order. So one CodingKeys enumerator indexes each table and
 * also equals the variant index, and the static_asserts check that the counts agree. Reading looks
 * a member name up in a map built on first use and dispatches through kReaders; writing takes the
 * member name from the held alternative's index.
 */
#include "tidewatch/model/event.hpp"

#include <unordered_map>
#include <utility>

#include "tidewatch/model/detail/json_reading.hpp"
#include "tidewatch/model/detail/json_writing.hpp"

namespace tidewatch {

namespace {

using Keys = ESEvent::CodingKeys;

#define TIDEWATCH_DETAIL_EVENT_NAME(name, type) detail::fieldKey("\"" #name "\""),
constexpr detail::FieldKey kNames[] = {TIDEWATCH_EVENTS(TIDEWATCH_DETAIL_EVENT_NAME)};
#undef TIDEWATCH_DETAIL_EVENT_NAME

#define TIDEWATCH_DETAIL_EVENT_KIND(name, type) EventType::type,
constexpr EventType kKinds[] = {TIDEWATCH_EVENTS(TIDEWATCH_DETAIL_EVENT_KIND)};
#undef TIDEWATCH_DETAIL_EVENT_KIND

// Fails the build when the name table, the kind table or the variant disagrees with
// CodingKeys::kCount, for example after an event is appended past networkflow without updating
// kCount.
static_assert(std::size(kNames) == Keys::kCount && std::size(kKinds) == Keys::kCount);
static_assert(std::variant_size_v<ESEvent::Payload> == Keys::kCount);

// Reads alternative I in place when it is already held, so its strings keep their storage.
template <std::size_t I>
bool readAlternative(ESEvent::Payload& payload, const simdjson::dom::element& value,
                     detail::Reader& reader) {
  auto* record = std::get_if<I>(&payload);
  if (record == nullptr) record = &payload.template emplace<I>();
  return record->readJSON(value, reader);
}

using AlternativeReader = bool (*)(ESEvent::Payload&, const simdjson::dom::element&,
                                   detail::Reader&);

template <std::size_t... I>
constexpr std::array<AlternativeReader, sizeof...(I)> alternativeReaders(
    std::index_sequence<I...>) {
  return {&readAlternative<I>...};
}

constexpr auto kReaders = alternativeReaders(std::make_index_sequence<Keys::kCount>());

}  // namespace

// The map is built on the first call; initialising a function-local static is thread-safe in C++,
// and the map is only read afterwards. Lookup is exact, so "Exec" or " exec" gives none.
std::optional<Keys> Keys::fromStringValue(std::string_view text) {
  static const std::unordered_map<std::string_view, Name> kByName = [] {
    std::unordered_map<std::string_view, Name> byName;
    for (std::size_t i = 0; i < kCount; ++i) byName.emplace(kNames[i].name(), Name(i));
    return byName;
  }();
  const auto found = kByName.find(text);
  if (found == kByName.end()) return std::nullopt;
  return Keys(found->second);
}

std::string_view Keys::rawValue() const { return kNames[name_].name(); }

EventType Keys::eventType() const { return kKinds[name_]; }

bool ESEvent::readJSON(const simdjson::dom::element& value, detail::Reader& reader) {
  if (value.type() != simdjson::dom::element_type::OBJECT) return reader.wrongType("object", value);
  const simdjson::dom::object object = value.get_object().value_unsafe();
  const auto end = object.end();
  for (auto member = object.begin(); member != end; ++member) {
    const std::optional<Keys> key = Keys::fromStringValue(member.key());
    if (!key) continue;
    // A successful read returns at once, so later members, including a second event name, are
    // never examined. On failure, the member's name goes to reader.leaveKey before false is
    // returned.
    if (kReaders[key->name()](payload_, member.value(), reader)) return true;
    reader.leaveKey(member.key());
    return false;
  }
  // An object that names no event is not a payload this model can carry; reported as a value of
  // the wrong kind at "event" rather than held back as text that might still complete.
  return reader.wrongType("event object", value);
}

// The member name comes from payload_.index(), the same index std::visit dispatches on, so the
// name and the record written always agree.
void ESEvent::writeJSON(detail::JsonWriter& writer) const {
  writer.startObject();
  writer.key(kNames[payload_.index()]);
  std::visit([&](const auto& record) { record.writeJSON(writer); }, payload_);
  writer.endObject();
}

}  // namespace tidewatch
