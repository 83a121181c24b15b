// Turning the bytes of a child's output into text, and text into lines. Both functions are pure
// and thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tidewatch {

// Decodes the bytes as UTF-8 by themselves (no state carries over from earlier bytes): each
// maximal ill-formed subsequence becomes one U+FFFD, so a character cut at the end of a chunk
// becomes replacement characters there and at the start of the next. The result is valid UTF-8.
std::string decodeUTF8Lossy(std::string_view bytes);

// Splits UTF-8 text at every newline character: U+000A to U+000D, U+0085, U+2028 and U+2029.
// Empty pieces are kept: a trailing newline gives an empty last piece, CR LF an empty piece
// between the two, and the empty text one empty piece. The pieces point into `text`.
std::vector<std::string_view> splitAtNewlines(std::string_view text);

}  // namespace tidewatch
