#include "tidewatch/text.hpp"

#include <simdjson.h>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

std::string_view decodeUTF8Lossy(std::string_view bytes, std::string& storage) {
  if (simdjson::validate_utf8(bytes.data(), bytes.size())) return bytes;
  storage = decodeUTF8Lossy(bytes);
  return storage;
}

namespace {

#if defined(__x86_64__)
// Thirty-two bytes at a time where the processor has AVX2: every line of eslogger's output is
// scanned for its end, kilobytes of it. Returns where the end is, or where the scan stopped, short
// of the last thirty-two bytes, with `found` false.
[[gnu::target("avx2")]] std::size_t scanForLineEndAvx2(const char* data, std::size_t size,
                                                       std::size_t at, bool& found) {
  const __m256i lowest = _mm256_set1_epi8(0x0A);
  const __m256i span = _mm256_set1_epi8(3);
  for (; at + 32 <= size; at += 32) {
    const __m256i offset =
        _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at)), lowest);
    const auto ends = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(offset, span), offset)));
    if (ends != 0) {
      found = true;
      return at + static_cast<std::size_t>(std::countr_zero(ends));
    }
  }
  found = false;
  return at;
}

// Read once, before main: the function may be called on any thread. The detection is run first,
// as other initialisers run before it would be otherwise.
const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace

std::size_t findLineEnd(std::string_view text, std::size_t from) {
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t at = from;
#if defined(__x86_64__)
  if (kHasAvx2) {
    bool found = false;
    at = scanForLineEndAvx2(data, size, at, found);
    if (found) return at;
  }
#endif
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte is a line end when it lies 0 to 3 above U+000A.
  const __m128i lowest = _mm_set1_epi8(0x0A);
  const __m128i span = _mm_set1_epi8(3);
  for (; at + 16 <= size; at += 16) {
    const __m128i offset =
        _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), lowest);
    const int ends = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset));
    if (ends != 0)
      return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(ends)));
  }
#endif
  for (; at < size; ++at) {
    if (static_cast<unsigned char>(static_cast<unsigned char>(data[at]) - 0x0A) <= 3) return at;
  }
  return std::string_view::npos;
}

std::vector<std::string_view> splitAtNewlines(std::string_view text, Newlines newlines) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  if (newlines == Newlines::controls) {
    for (std::size_t end = findLineEnd(text); end != std::string_view::npos;
         end = findLineEnd(text, start)) {
      pieces.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
  }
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
