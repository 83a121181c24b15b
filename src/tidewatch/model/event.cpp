#include "tidewatch/model/event.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "tidewatch/model/detail/json_reading.hpp"
#include "tidewatch/model/detail/json_writing.hpp"

namespace tidewatch {

namespace {

using Keys = ESEvent::CodingKeys;

#define TIDEWATCH_DETAIL_EVENT_NAME(name, type) TIDEWATCH_DETAIL_FIELD_KEY(name),
constexpr detail::FieldKey kNames[] = {TIDEWATCH_EVENTS(TIDEWATCH_DETAIL_EVENT_NAME)};
#undef TIDEWATCH_DETAIL_EVENT_NAME

#define TIDEWATCH_DETAIL_EVENT_KIND(name, type) EventType::type,
constexpr EventType kKinds[] = {TIDEWATCH_EVENTS(TIDEWATCH_DETAIL_EVENT_KIND)};
#undef TIDEWATCH_DETAIL_EVENT_KIND

static_assert(std::size(kNames) == Keys::kCount && std::size(kKinds) == Keys::kCount);
static_assert(std::variant_size_v<ESEvent::Payload> == Keys::kCount);

// The event names in a hash table made when the program is compiled, so that every thread only
// ever reads it: 256 slots, open addressing with linear probing, a name hashed on its length and
// its first and last eight bytes, the words that the record reader compares keys by.
constexpr std::size_t kSlots = 256;

constexpr std::size_t slotOf(detail::KeyHead head) {
  return static_cast<std::size_t>(
      ((head.head ^ (head.tail << 1) ^ head.size) * std::uint64_t{0x9E3779B97F4A7C15}) >> 56);
}

constexpr auto kHeads = [] {
  std::array<detail::KeyHead, Keys::kCount> heads{};
  for (std::size_t i = 0; i < Keys::kCount; ++i) heads[i] = detail::keyHead(kNames[i].name());
  return heads;
}();

constexpr auto kSlotKeys = [] {
  std::array<std::uint8_t, kSlots> slots{};  // the key's position plus one; 0 for an empty slot
  for (std::size_t i = 0; i < Keys::kCount; ++i) {
    std::size_t slot = slotOf(kHeads[i]);
    while (slots[slot] != 0) slot = (slot + 1) % kSlots;
    slots[slot] = static_cast<std::uint8_t>(i + 1);
  }
  return slots;
}();

// The records of other kinds that a thread's events held before, one per kind: a message of
// another kind moves its record here and takes back the one of its own kind, strings and lists
// with their storage, so that reading line after line of mixed kinds into one message allocates
// little. A cache only; what a reading gives never depends on it.
thread_local std::array<std::unique_ptr<ESEvent::Payload>, Keys::kCount> tSpareRecords;

// Reads alternative I into the record held, so its strings keep their storage.
template <std::size_t I>
bool readAlternative(ESEvent::Payload& payload, const simdjson::dom::element& value,
                     detail::Reader& reader) {
  if (payload.index() != I) {
    std::unique_ptr<ESEvent::Payload>& held = tSpareRecords[payload.index()];
    if (held) {
      *held = std::move(payload);
    } else {
      held = std::make_unique<ESEvent::Payload>(std::move(payload));
    }
    std::unique_ptr<ESEvent::Payload>& spare = tSpareRecords[I];
    if (spare) {
      payload = std::move(*spare);
    } else {
      payload.template emplace<I>();
    }
  }
  return std::get<I>(payload).readJSON(value, reader);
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

std::optional<Keys> Keys::fromStringValue(std::string_view text) {
  const detail::KeyHead head = detail::loadKeyHead(text);
  for (std::size_t slot = slotOf(head);; slot = (slot + 1) % kSlots) {
    if (kSlotKeys[slot] == 0) return std::nullopt;
    const std::size_t key = kSlotKeys[slot] - 1u;
    if (kHeads[key].size == head.size && kHeads[key].head == head.head &&
        kHeads[key].tail == head.tail && (head.size <= 16 || kNames[key].name() == text)) {
      return Keys(Name(key));
    }
  }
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
    if (kReaders[key->name()](payload_, member.value(), reader)) return true;
    reader.leaveKey(member.key());
    return false;
  }
  // An object that names no event is not a payload this model can carry; reported as a value of
  // the wrong kind at "event" rather than held back as text that might still complete.
  return reader.wrongType("event object", value);
}

void ESEvent::writeJSON(detail::JsonWriter& writer) const {
  writer.startObject();
  writer.key(kNames[payload_.index()]);
  std::visit([&](const auto& record) { record.writeJSON(writer); }, payload_);
  writer.endObject();
}

}  // namespace tidewatch
