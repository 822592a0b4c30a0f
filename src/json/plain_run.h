#pragma once
// The runs of a JSON string's bytes that stand for themselves, found
// sixteen bytes at a time where the processor has SSE2 (every x86-64 one),
// else eight: the reader passes them without a look at each, the writer
// copies them at once. A listing is mostly such runs.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vt::json {

enum class PlainBytes {
  // In JSON text being read: all but the quote, the backslash and the
  // control characters.
  kRead,
  // In JSON text being written: printable ASCII but the quote, the
  // backslash, < > and & (every byte from 0x80 on needs a look too).
  kWrite,
};

namespace plain_run_detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The high bit of every byte of `w` that ends a run; of the bytes above the
// lowest such byte a plain one may be marked too (a borrow), never one
// below it.
template <PlainBytes kWhich>
constexpr std::uint64_t Stops(std::uint64_t w) {
  auto zero = [](std::uint64_t x) { return x - kOnes; };
  std::uint64_t found = zero(w ^ (kOnes * '"')) | zero(w ^ (kOnes * '\\')) | (w - kOnes * 0x20);
  if constexpr (kWhich == PlainBytes::kWrite) {
    found |= zero(w ^ (kOnes * '<')) | zero(w ^ (kOnes * '>')) | zero(w ^ (kOnes * '&'));
    return (found & ~w & kHighs) | (w & kHighs);
  } else {
    return found & ~w & kHighs;
  }
}

template <PlainBytes kWhich>
constexpr bool IsPlain(unsigned char c) {
  if (c < 0x20 || c == '"' || c == '\\') return false;
  if constexpr (kWhich == PlainBytes::kWrite) {
    return c < 0x80 && c != '<' && c != '>' && c != '&';
  } else {
    return true;
  }
}

#if defined(__SSE2__)
// One bit per byte of the sixteen at `p` that ends a run, lowest first.
template <PlainBytes kWhich>
inline unsigned Stops16(const char* p) {
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto is = [&](char c) { return _mm_cmpeq_epi8(w, _mm_set1_epi8(c)); };
  // Unsigned: min(w, 0x1f) == w exactly for the bytes below 0x20.
  __m128i found = _mm_or_si128(_mm_or_si128(is('"'), is('\\')),
                               _mm_cmpeq_epi8(_mm_min_epu8(w, _mm_set1_epi8(0x1f)), w));
  if constexpr (kWhich == PlainBytes::kWrite) {
    found = _mm_or_si128(found, _mm_or_si128(_mm_or_si128(is('<'), is('>')), is('&')));
    // The high bit of every byte from 0x80 on.
    return static_cast<unsigned>(_mm_movemask_epi8(found) | _mm_movemask_epi8(w));
  } else {
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  }
}
#endif

}  // namespace plain_run_detail

// One byte at a time: what the block scan below must always agree with,
// and the scan itself where the word order does not suit it.
template <PlainBytes kWhich>
const char* PlainRunEndByByte(const char* p, const char* end) {
  while (p != end && plain_run_detail::IsPlain<kWhich>(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The end of the run of plain bytes that starts at `p`: the first byte in
// [p, end) that is not plain, or `end`.
template <PlainBytes kWhich>
const char* PlainRunEnd(const char* p, const char* end) {
  using plain_run_detail::Stops;
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__SSE2__)
    while (end - p >= 16) {
      if (const unsigned found = plain_run_detail::Stops16<kWhich>(p); found != 0) {
        return p + std::countr_zero(found);
      }
      p += 16;
    }
#endif
    // The lowest marked byte is the first in memory, and always a real stop.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      if (const std::uint64_t found = Stops<kWhich>(w); found != 0) {
        return p + (std::countr_zero(found) >> 3);
      }
      p += 8;
    }
    if (p == end) return end;
    // The last few bytes, padded with blanks, which are plain.
    std::uint64_t w = plain_run_detail::kOnes * ' ';
    const auto n = static_cast<std::size_t>(end - p);
    std::memcpy(&w, p, n);
    const std::uint64_t found = Stops<kWhich>(w);
    return found != 0 ? p + (std::countr_zero(found) >> 3) : end;
  } else {
    return PlainRunEndByByte<kWhich>(p, end);
  }
}

}  // namespace vt::json
