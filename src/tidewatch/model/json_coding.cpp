/*
 * Wraps simdjson for the model. JsonDecoder parses text into a DOM with one reused parser and
 * hands the root to a caller-given RootReader, which fills the output and records failures in a
 * Reader. takeFailure() collects those failures. JsonEncoder holds one JsonWriter, which begin()
 * resets to either form, and text() and quotedText() return its output.
 */
#include "tidewatch/model/json_coding.hpp"

#include "tidewatch/model/detail/json_reading.hpp"
#include "tidewatch/model/detail/json_writing.hpp"

namespace tidewatch {

bool detail::isValidUTF8(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

JsonDecoder::JsonDecoder()
    : parser_(std::make_unique<simdjson::dom::parser>()),
      reader_(std::make_unique<detail::Reader>()) {}

JsonDecoder::~JsonDecoder() = default;

const std::size_t JsonDecoder::kPadding = simdjson::SIMDJSON_PADDING;

bool JsonDecoder::readDocument(std::string_view text, std::size_t readableAfter, void* out,
                               RootReader read) {
  simdjson::dom::element root;
  // simdjson copies the text into a padded buffer only when fewer than kPadding bytes after it may
  // be read; for example, readableAfter 0 forces the copy.
  const simdjson::error_code error =
      parser_->parse(text.data(), text.size(), readableAfter < kPadding).get(root);
  // On a parse failure the root reader is never called; the message is recorded and corrupted()'s
  // result is returned.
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

detail::JsonWriter& JsonEncoder::begin(Form form) {
  // Any form other than jsonString gives plain JSON.
  state_->writer.reset(form == Form::jsonString ? detail::JsonWriter::Form::jsonString
                                                : detail::JsonWriter::Form::json);
  return state_->writer;
}

std::string_view JsonEncoder::text() const { return state_->writer.text(); }

std::optional<std::string_view> JsonEncoder::quotedText() { return state_->writer.quotedText(); }

}  // namespace tidewatch
