// The two payload records that carry nothing but their event name: the system time was set
// (settime), and the acting process's code signature became invalid (cs_invalidated).
#pragma once

#include <array>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

namespace detail {

// Whatever JSON value stands under the event name reads as the record, without being looked at,
// and the record is always written as an empty object.
struct FieldlessRecord {
  static constexpr std::array<FieldKey, 0> fieldKeys() { return {}; }
  template <class Self, class Visitor>
  static bool visitFields(Self&, Visitor&&) {
    return true;
  }
  bool readJSON(const ::simdjson::dom::element&, Reader&) { return true; }
  void writeJSON(JsonWriter& writer) const;
};

}  // namespace detail

struct ESEvent_settime : detail::FieldlessRecord {};
struct ESEvent_cs_invalidated : detail::FieldlessRecord {};

}  // namespace tidewatch
