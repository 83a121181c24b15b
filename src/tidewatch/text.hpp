// Turning the bytes of a child's output into text, and text into lines. All functions are pure and
// thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tidewatch {

// Decodes the bytes as UTF-8 by themselves (no state carries over from earlier bytes): each
// maximal ill-formed subsequence becomes one U+FFFD, so a character cut at the end of a chunk
// becomes replacement characters there and at the start of the next. The result is valid UTF-8.
std::string decodeUTF8Lossy(std::string_view bytes);
// The same text without a copy when it can be had: `bytes` itself when they are valid UTF-8, else
// their decoding written into `storage`, whose buffer is reused.
std::string_view decodeUTF8Lossy(std::string_view bytes, std::string& storage);

// Which characters end a line.
enum class Newlines {
  // U+000A to U+000D: the line ends of JSON lines. JSON lets U+0085, U+2028 and U+2029 stand raw
  // inside a string, so they end nothing there.
  controls,
  // U+000A to U+000D, U+0085, U+2028 and U+2029: every newline character.
  all,
};

// Splits UTF-8 text at every newline character of the given kind. Empty pieces are kept: a
// trailing newline gives an empty last piece, CR LF an empty piece between the two, and the empty
// text one empty piece. The pieces point into `text`.
std::vector<std::string_view> splitAtNewlines(std::string_view text, Newlines newlines);

// The position of the first of U+000A to U+000D at or after `from`, or npos. Works on bytes: in
// UTF-8 these four bytes stand for those characters only, never inside another.
std::size_t findLineEnd(std::string_view text, std::size_t from = 0);

}  // namespace tidewatch
