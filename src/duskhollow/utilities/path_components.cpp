/*
 * Splits a path into its last component and the rest, keeps a path beginning with "-" from reading
 * as an option, and shortens names to fit one path component. Shortening keeps a prefix that ends
 * on a UTF-8 character boundary, then appends "~" and sixteen hex digits of an FNV-1a hash of the
 * dropped tail. The functions share no state.
 */
#include "duskhollow/utilities/path_components.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace duskhollow {

static_assert(kLongestFileName == NAME_MAX);

namespace {

constexpr std::size_t kHashDigits = 16;

// Stops at one byte, so "///" gives "/" rather than an empty view.
std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// FNV-1a: stable across runs and machines, so a shortened name is the same every time.
std::uint64_t hashOf(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

std::string lastPathComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path == "/") return std::string(path);
  return std::string(path.substr(slash + 1));
}

std::string deletingLastPathComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // For "/a" the slash is at 0, so the kept prefix is "/" rather than "".
  return std::string(withoutTrailingSlashes(path.substr(0, slash == 0 ? 1 : slash)));
}

std::string notAnOption(const std::string& path) {
  return path.starts_with('-') ? "./" + path : path;
}

std::string fittingFileStem(std::string_view stem, std::size_t suffixLength) {
  if (stem.size() + suffixLength <= kLongestFileName) return std::string(stem);
  const std::size_t room = kLongestFileName - std::min(suffixLength, kLongestFileName);
  // With suffix 15, room is 240 and 223 stem bytes are kept; "~" and 16 digits bring the name to
  // exactly 240.
  std::size_t kept = room > kHashDigits + 1 ? room - kHashDigits - 1 : 0;
  // Continuation bytes are 10xxxxxx: step back to the start of the character they belong to.
  while (kept > 0 && (static_cast<unsigned char>(stem[kept]) & 0xC0) == 0x80) --kept;
  char digits[kHashDigits + 1];
  std::uint64_t hash = hashOf(stem.substr(kept));
  // Fills from the right, so the most significant nibble comes first.
  for (std::size_t i = kHashDigits; i-- > 0; hash >>= 4) digits[i] = "0123456789abcdef"[hash & 15];
  digits[kHashDigits] = '\0';
  std::string fitted(stem.substr(0, kept));
  fitted += '~';
  fitted += digits;
  // Trims only when room is under 17 bytes, where nothing of the stem is kept.
  return fitted.substr(0, room);
}

std::string fittingFileName(std::string_view name, std::string_view suffix) {
  return fittingFileStem(name, suffix.size()) + std::string(suffix);
}

}  // namespace duskhollow
