#include "duskhollow/utilities/generic_utilities.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <simdjson.h>
#include <utf8proc.h>

#include <memory>

#include "duskhollow/output.hpp"

namespace duskhollow {

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

std::string errorText(int code) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

bool isWhitespaceOrNewline(utf8proc_int32_t codePoint) {
  if ((codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x85) return true;
  switch (utf8proc_category(codePoint)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

// Decodes the code point starting at offset, or returns 0 when the bytes there are not UTF-8.
utf8proc_ssize_t decodeAt(std::string_view text, std::size_t offset, utf8proc_int32_t& codePoint) {
  utf8proc_ssize_t length =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + offset),
                       static_cast<utf8proc_ssize_t>(text.size() - offset), &codePoint);
  return length > 0 ? length : 0;
}

}  // namespace

std::optional<std::string> matchRegex(const std::string& pattern, const std::string& text) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // UTF and UCP give `\w` its Unicode meaning; text that is not UTF-8 simply does not match.
  std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(
      reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
      PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr));
  if (!code) {
    printLine("Invalid regex: " + errorText(errorCode));
    return std::nullopt;
  }
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData(
      pcre2_match_data_create_from_pattern(code.get(), nullptr));
  if (!matchData) return std::nullopt;
  int result = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                           matchData.get(), nullptr);
  // A result of 1 means the match set no group; 0 cannot happen with match data from the pattern.
  if (result < 2) return std::nullopt;
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(matchData.get());
  if (offsets[2] == PCRE2_UNSET) return std::nullopt;
  return text.substr(offsets[2], offsets[3] - offsets[2]);
}

bool isValidUTF8(std::string_view bytes) {
  return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    utf8proc_int32_t codePoint = 0;
    utf8proc_ssize_t length = decodeAt(text, begin, codePoint);
    if (length == 0 || !isWhitespaceOrNewline(codePoint)) break;
    begin += static_cast<std::size_t>(length);
  }
  // Walk back to the start of the last code point: continuation bytes are 10xxxxxx.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    utf8proc_int32_t codePoint = 0;
    utf8proc_ssize_t length = decodeAt(text.substr(0, end), start, codePoint);
    if (length == 0 || start + static_cast<std::size_t>(length) != end ||
        !isWhitespaceOrNewline(codePoint)) {
      break;
    }
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace duskhollow
