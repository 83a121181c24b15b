// Small text helpers shared by the collectors: the first capture of a regular expression, the
// UTF-8 check that decides whether a tool's output counts, and trimming of white space.
// All functions are pure except matchRegex, which prints its one failure line; all are thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace duskhollow {

// The text of capture group 1 of the first match of the pattern anywhere in the text, or nothing
// when nothing matches, group 1 took no part in the match or the pattern has no such group. A
// pattern that does not compile prints "Invalid regex: " and the engine's description of the
// error, and yields nothing. `\w` and friends follow Unicode, as the system's expressions do.
std::optional<std::string> matchRegex(const std::string& pattern, const std::string& text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view bytes);

// The text without the Unicode white space and line ends (tab to carriage return, U+0085 and the
// separator categories) at either end. Expects valid UTF-8; an invalid sequence stops the trim.
std::string trimmingWhitespaceAndNewlines(std::string_view text);

}  // namespace duskhollow
