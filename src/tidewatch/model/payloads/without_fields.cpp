/*
 * Writes every fieldless payload record as an empty JSON object, whatever value was read for it.
 */
#include "tidewatch/model/payloads/without_fields.hpp"

#include "tidewatch/model/detail/json_writing.hpp"

namespace tidewatch::detail {

void FieldlessRecord::writeJSON(JsonWriter& writer) const {
  writer.startObject();
  writer.endObject();
}

}  // namespace tidewatch::detail
