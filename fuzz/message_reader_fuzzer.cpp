// Fuzzes reading one line as an ESMessage. Beyond crashes and sanitizer reports it checks that
// reading into a reused message agrees with a fresh reading, that what the writer writes reads
// back to the same text, and that the message written straight into a JSON string value is that
// text as a JSON writer writes it as a string (none when a text is not valid UTF-8).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "as_json_string.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tidewatch::ESMessage;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static tidewatch::JsonDecoder decoder;
  static tidewatch::JsonEncoder encoder;
  // Kept from input to input, as the driver keeps its message from line to line.
  static ESMessage reused;

  auto fresh = decoder.decode<ESMessage>(text);
  const std::optional<tidewatch::ReadingFailure> failure = decoder.decodeInto(text, reused);
  if (fresh.ok() == failure.has_value()) std::abort();
  if (failure) {
    if (failure->kind != fresh.error().kind || !(failure->path == fresh.error().path)) std::abort();
    return 0;
  }

  const std::string written(encoder.encode(fresh.value()));
  if (encoder.encode(reused) != written) std::abort();
  auto again = decoder.decode<ESMessage>(written);
  if (!again.ok()) std::abort();
  if (encoder.encode(again.value()) != written) std::abort();

  if (encoder.encodeAsJSONString(fresh.value()) != dhtest::asJSONString(written)) std::abort();
  return 0;
}
