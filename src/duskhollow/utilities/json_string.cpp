#include "duskhollow/utilities/json_string.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace duskhollow::detail {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// 0x80 in each byte of `word` that is zero, and nowhere else: no carry crosses a byte.
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
  return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
}

constexpr bool isEscaped(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The byte's escape after the backslash, as the writer spells it; 'u' for the long form.
constexpr char kEscapeLetter[0x20] = {'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n',
                                      'u', 'f', 'r', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',
                                      'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u'};

// A control byte's escape; quotes and backslashes are written inline where they are found.
[[gnu::noinline]] char* writeControl(char* out, unsigned char c) {
  out[0] = '\\';
  const char letter = kEscapeLetter[c];
  out[1] = letter;
  if (letter != 'u') return out + 2;
  out[2] = '0';
  out[3] = '0';
  out[4] = "0123456789ABCDEF"[c >> 4];
  out[5] = "0123456789ABCDEF"[c & 15];
  return out + 6;
}

// An escaped byte: a quote or backslash gets a backslash before it, here, in two stores.
[[gnu::always_inline]] inline char* writeEscaped(char* out, unsigned char c) {
  if (c >= 0x20) {
    out[0] = '\\';
    out[1] = static_cast<char>(c);
    return out + 2;
  }
  return writeControl(out, c);
}

// Copies whole blocks of N bytes from `in`, escaping as it goes, and leaves the rest (fewer than
// N bytes) for the caller. `marks(block)` gives a mask of the escaped bytes of a block, the
// lowest bit first, `shift` turning a bit's position into the byte's. Each piece is stored as N
// bytes from a copy of the block padded to 2N, and `out` moves on by the bytes that count; what
// lies past them is overwritten next, within the bound's room.
template <std::size_t N, class Marks>
[[gnu::always_inline]] inline char* writeBlocks(char* out, const char*& in, const char* end,
                                                Marks marks, int shift) {
  alignas(16) char block[2 * N] = {};
  for (; static_cast<std::size_t>(end - in) >= N; in += N) {
    std::memcpy(block, in, N);
    auto escaped = marks(block);
    std::memcpy(out, block, N);
    if (escaped == 0) {
      out += N;
      continue;
    }
    std::size_t from = 0;
    do {
      const auto at = static_cast<std::size_t>(std::countr_zero(escaped) >> shift);
      escaped &= escaped - 1;
      std::memcpy(out, block + from, N);
      out = writeEscaped(out + (at - from), static_cast<unsigned char>(block[at]));
      from = at + 1;
    } while (escaped != 0);
    std::memcpy(out, block + from, N);
    out += N - from;
  }
  return out;
}

// 0x80 in each byte that JSON escapes ('"', '\\', below 0x20), and nowhere else.
std::uint64_t escapedBytesOfWord(const char* block) {
  std::uint64_t word;
  std::memcpy(&word, block, 8);
  const std::uint64_t control = ~(((word & kLowBits) + kOnes * (0x80 - 0x20)) | word) & kHighBits;
  return control | zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\'));
}

char* writeTail(char* out, const char* in, const char* end) {
  for (; in < end; ++in) {
    const auto c = static_cast<unsigned char>(*in);
    if (isEscaped(c)) {
      out = writeEscaped(out, c);
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  *out++ = '"';
  return out;
}

}  // namespace

char* writeQuotedJSONStringByWords(char* out, std::string_view text) {
  const char* in = text.data();
  const char* const end = in + text.size();
  *out++ = '"';
  // The lowest mark must be the first byte, as it is in a little-endian load.
  if constexpr (std::endian::native == std::endian::little) {
    out = writeBlocks<8>(out, in, end, escapedBytesOfWord, 3);
  }
  return writeTail(out, in, end);
}

char* writeQuotedJSONString(char* out, std::string_view text) {
#if defined(__SSE2__)
  const char* in = text.data();
  const char* const end = in + text.size();
  *out++ = '"';
  out = writeBlocks<16>(
      out, in, end,
      [](const char* block) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
        const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
      },
      0);
  return writeTail(out, in, end);
#else
  return writeQuotedJSONStringByWords(out, text);
#endif
}

}  // namespace duskhollow::detail
