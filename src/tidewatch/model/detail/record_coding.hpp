// Defines the reader and writer that TIDEWATCH_FIELDS declared, in the one .cpp of a record
// family: TIDEWATCH_CODING(ESFile) inside namespace tidewatch (or the record's own namespace).
#pragma once

#include "tidewatch/model/detail/json_reading.hpp"
#include "tidewatch/model/detail/json_writing.hpp"

#define TIDEWATCH_CODING(Record)                                          \
  bool Record::readJSON(const ::simdjson::dom::element& value,            \
                        ::tidewatch::detail::Reader& reader) {            \
    return ::tidewatch::detail::readRecord(value, *this, reader);         \
  }                                                                       \
  void Record::writeJSON(::tidewatch::detail::JsonWriter& writer) const { \
    ::tidewatch::detail::writeRecord(writer, *this);                      \
  }
