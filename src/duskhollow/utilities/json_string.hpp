// JSON strings as the result files hold them: escaped byte for byte as the JSON writer the files'
// layout comes from (RapidJSON's Writer with its default settings) escapes them, sixteen bytes at
// a time with SSE2, else eight at a time in integer arithmetic. Pure and thread-safe.
#pragma once

#include <cstddef>
#include <string_view>

namespace duskhollow::detail {

// The room writeQuotedJSONString needs for a text of `size` bytes: the most it writes (two quotes
// and six bytes for each byte of the text) and sixteen bytes it may scribble on past its end.
constexpr std::size_t quotedJSONStringBound(std::size_t size) { return 2 + 6 * size + 16; }

// Writes `text` as a JSON string in double quotes at `out`, which has room for
// quotedJSONStringBound(text.size()) bytes, and returns the end of what it wrote. '"' and '\\'
// get a backslash; \b, \t, \n, \f and \r their short escapes; other bytes below 0x20 become
// "\u00" and two uppercase hexadecimal digits; every other byte is copied as it is, so the text
// must already be valid UTF-8.
char* writeQuotedJSONString(char* out, std::string_view text);

// The same, eight bytes at a time: what writeQuotedJSONString does where SSE2 is missing.
char* writeQuotedJSONStringByWords(char* out, std::string_view text);

}  // namespace duskhollow::detail
