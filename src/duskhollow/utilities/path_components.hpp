// The last component of a path and the path without it, as the run names its files and the
// archiver finds their folder, file names cut to fit one path component, and a path handed to a
// tool as an argument. Trailing "/" characters are disregarded. All functions are pure and
// thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace duskhollow {

// The part after the last "/" ("/Applications/Notes.app/" gives "Notes.app"); a path without
// "/" is its own last component; "/" gives "/".
std::string lastPathComponent(std::string_view path);

// The path before its last component ("/tmp/a_sa.json" gives "/tmp", "/a" gives "/"); a path
// without "/" gives "".
std::string deletingLastPathComponent(std::string_view path);

// The path as a tool's argument: a relative path that begins with "-" would be read as an option,
// so it becomes "./" and the path, which names the same file; any other path stays as it is.
std::string notAnOption(const std::string& path);

// The longest file name, in bytes, that one path component may have (NAME_MAX).
inline constexpr std::size_t kLongestFileName = 255;

// `stem` unchanged when it and `suffixLength` more bytes fit in one path component. Otherwise it
// is shortened to fit that room: as many of its first bytes as leave room for the rest, cut
// before a UTF-8 character and never inside one, then "~" and 16 lowercase hexadecimal digits of
// a hash (64-bit FNV-1a) of the bytes that were cut, so that long names that differ only in their
// ends stay apart.
std::string fittingFileStem(std::string_view stem, std::size_t suffixLength);

// `name` and `suffix` as one file name, with `name` shortened as fittingFileStem says.
std::string fittingFileName(std::string_view name, std::string_view suffix);

}  // namespace duskhollow
