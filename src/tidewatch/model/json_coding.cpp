#include "tidewatch/model/json_coding.hpp"

#include "tidewatch/model/detail/json_reading.hpp"
#include "tidewatch/model/detail/json_writing.hpp"

namespace tidewatch {

JsonDecoder::JsonDecoder()
    : parser_(std::make_unique<simdjson::dom::parser>()),
      reader_(std::make_unique<detail::Reader>()) {}

JsonDecoder::~JsonDecoder() = default;

bool JsonDecoder::readDocument(std::string_view text, void* out, RootReader read) {
  simdjson::dom::element root;
  const simdjson::error_code error = parser_->parse(text.data(), text.size()).get(root);
  if (error != simdjson::SUCCESS) {
    return reader_->corrupted(std::string("the text is not valid JSON: ") +
                              simdjson::error_message(error));
  }
  return read(root, out, *reader_);
}

ReadingFailure JsonDecoder::takeFailure() { return reader_->take(); }

struct JsonEncoder::State {
  detail::JsonWriter writer;
};

JsonEncoder::JsonEncoder() : state_(std::make_unique<State>()) {}

JsonEncoder::~JsonEncoder() = default;

detail::JsonWriter& JsonEncoder::begin() {
  state_->writer.reset();
  return state_->writer;
}

std::string_view JsonEncoder::text() const {
  return state_->writer.text();
}

}  // namespace tidewatch
