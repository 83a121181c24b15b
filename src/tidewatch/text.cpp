#include "tidewatch/text.hpp"

namespace tidewatch {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `at`, or 0 when it is ill-formed; then
// `maximal` is the length of its maximal ill-formed prefix (at least 1), which becomes one U+FFFD.
std::size_t sequenceLength(std::string_view bytes, std::size_t at, std::size_t& maximal) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(at);
  std::size_t length;
  unsigned char low = 0x80;  // the range of the second byte; later bytes are 80..BF
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    maximal = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    bool inRange = at + i < bytes.size() && byte(at + i) >= (i == 1 ? low : 0x80) &&
                   byte(at + i) <= (i == 1 ? high : 0xBF);
    if (!inRange) {
      maximal = i;
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string decodeUTF8Lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t validFrom = 0;  // start of the run of valid bytes not yet copied
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    std::size_t maximal = 0;
    std::size_t length = sequenceLength(bytes, at, maximal);
    if (length > 0) {
      at += length;
      continue;
    }
    text.append(bytes.substr(validFrom, at - validFrom));
    text.append(kReplacement);
    at += maximal;
    validFrom = at;
  }
  text.append(bytes.substr(validFrom));
  return text;
}

std::vector<std::string_view> splitAtNewlines(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t at = 0;
  auto cut = [&](std::size_t newlineLength) {
    pieces.push_back(text.substr(start, at - start));
    at += newlineLength;
    start = at;
  };
  while (at < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x0A && byte <= 0x0D) {
      cut(1);
    } else if (byte == 0xC2 && at + 1 < text.size() && text[at + 1] == '\x85') {
      cut(2);
    } else if (byte == 0xE2 && at + 2 < text.size() && text[at + 1] == '\x80' &&
               (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
      cut(3);
    } else {
      ++at;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace tidewatch
