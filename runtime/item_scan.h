// Finding, in the bytes read from a text file, the next byte that ends a run
// of an item's bytes. Two ways with the same answers: byte by byte (the DOS
// program, where size counts), and where SSE2 is at hand (every x86-64
// build) 64 bytes at a time into a bit mask of the bytes that may end a run,
// so that only those are looked at one by one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace runtime::item_scan {

constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kComma = ',';
constexpr uint8_t kQuote = '"';
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineFeed = 0x0A;

// The bytes that end a run of bytes gathered at once: NUL and Ctrl-Z, and
// the closing quote in a quoted item, the line ends and the comma in a plain
// one.
struct RunEnd {
  uint8_t other;         // the one end byte from 20h up
  uint32_t below_space;  // the end bytes below 20h, one bit each
};
constexpr uint32_t bit(uint8_t byte) { return uint32_t{1} << byte; }
constexpr RunEnd kQuotedRunEnd{kQuote, bit(0) | bit(kCtrlZ)};
constexpr RunEnd kPlainRunEnd{
    kComma, bit(0) | bit(kCtrlZ) | bit(kLineFeed) | bit(kCarriageReturn)};

// The first byte from `at` on that ends a run; the caller puts a NUL after
// the bytes read, which ends every run without a test of where they end.
// Letters and digits take one test each. The Linux build unrolls that loop
// (a taken branch for every byte would bound it at a byte a cycle); the DOS
// build, optimised for size, leaves it as it is.
inline const uint8_t* run_end_bytewise(const uint8_t* at, RunEnd end) {
  for (;; ++at) {
#pragma GCC unroll 4
    while (*at > end.other) ++at;
    if (*at == end.other) return at;
    if (*at < 0x20 && (end.below_space >> *at) & 1) return at;
  }
}

// The first byte from `at` on, up to `end`, that is not NUL.
inline const uint8_t* nul_run_end_bytewise(const uint8_t* at,
                                           const uint8_t* end) {
  while (at != end && *at == 0) ++at;
  return at;
}

#ifdef __SSE2__

// The bytes are looked at in windows of 64 on 64-byte boundaries, so the
// buffer is aligned to 64 and has room for the whole window that holds the
// NUL after its last byte.
constexpr size_t kWindow = 64;

// The byte-wise scan with the mask of the window last looked at kept, so
// that the next run in that window costs a few instructions: items of a
// dozen bytes cost no more than they did byte by byte. Its buffer's bytes
// must not change unless forget() is called.
class WideScan {
 public:
  void forget() { window_ = nullptr; }

  const uint8_t* run_end(const uint8_t* at, RunEnd end) {
    const uint8_t* window = reinterpret_cast<const uint8_t*>(
        reinterpret_cast<uintptr_t>(at) & ~uintptr_t{kWindow - 1});
    uint64_t left = mask_of(window, end) >> (at - window);
    for (;;) {
      while (left != 0) {
        const uint8_t* const found = at + __builtin_ctzll(left);
        if (*found == end.other ||
            (*found < 0x20 && (end.below_space >> *found) & 1)) {
          return found;
        }
        left &= left - 1;
      }
      window += kWindow;
      at = window;
      left = mask_of(window, end);
    }
  }

 private:
  // One bit for each byte of the window that may end a run: the end byte
  // from 20h up and every byte below 20h (a tab among them is passed over
  // one by one).
  uint64_t mask_of(const uint8_t* window, RunEnd end) {
    if (window == window_ && end.other == other_) return mask_;
    const __m128i other = _mm_set1_epi8(static_cast<char>(end.other));
    const __m128i below_space = _mm_set1_epi8(0x1F);
    __m128i hits[kWindow / 16];
#pragma GCC unroll 4
    for (size_t part = 0; part < kWindow / 16; ++part) {
      const __m128i bytes =
          _mm_load_si128(reinterpret_cast<const __m128i*>(window) + part);
      const __m128i control =
          _mm_cmpeq_epi8(_mm_min_epu8(bytes, below_space), bytes);
      hits[part] = _mm_or_si128(control, _mm_cmpeq_epi8(bytes, other));
    }
    // Most windows inside a long item hold no such byte: one test for them.
    uint64_t mask = 0;
    const __m128i any = _mm_or_si128(_mm_or_si128(hits[0], hits[1]),
                                     _mm_or_si128(hits[2], hits[3]));
    if (_mm_movemask_epi8(any) != 0) {
#pragma GCC unroll 4
      for (size_t part = 0; part < kWindow / 16; ++part) {
        mask |= static_cast<uint64_t>(
                    static_cast<uint16_t>(_mm_movemask_epi8(hits[part])))
                << (16 * part);
      }
    }
    window_ = window;
    other_ = end.other;
    mask_ = mask;
    return mask;
  }

  const uint8_t* window_ = nullptr;
  uint8_t other_ = 0;
  uint64_t mask_ = 0;
};

// The first byte from `at` on, up to `end`, that is not NUL; 16 at a time.
// Reads at most 15 bytes past `end`.
inline const uint8_t* nul_run_end_wide(const uint8_t* at, const uint8_t* end) {
  while (at < end) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const unsigned not_nul = static_cast<unsigned>(_mm_movemask_epi8(
                                 _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) ^
                             0xFFFFu;
    if (not_nul != 0) {
      at += __builtin_ctz(not_nul);
      return at < end ? at : end;
    }
    at += 16;
  }
  return end;
}

#endif

}  // namespace runtime::item_scan
