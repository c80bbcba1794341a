// Finding, in the bytes read from a text file, the next byte that ends a run
// of an item's bytes. Two ways with the same answers: byte by byte (the DOS
// program, where size counts), and where SSE2 is at hand (every x86-64
// build) 64 bytes at a time into a bit mask of the bytes that may end a run,
// so that only those are looked at one by one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __SSE2__
#include <cpuid.h>
#include <immintrin.h>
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

// Passing items that are not kept. From the start of an item at `at`, the
// items whose bytes hold no double quote, no Ctrl-Z and no line feed but one
// right after a carriage return, and end before `end` at a comma or at a
// carriage return whose next byte is there too: by the reader's rules, each
// of them is its bytes up to that comma or carriage return (and the line feed
// after it), and it has no more bytes than that. Those that have at most
// `limit` bytes are passed; the answer is the start of the first item that is
// not passed, for the reader to read by its rules. The byte before `at` is
// taken for one that is not a carriage return. `*end` must be readable.
inline const uint8_t* plain_items_end_bytewise(const uint8_t* at,
                                               const uint8_t* end,
                                               uint16_t limit) {
  const uint8_t* item = at;
  for (const uint8_t* p = at; p != end; ++p) {
    const uint8_t byte = *p;
    if (byte == kQuote || byte == kCtrlZ || byte == kLineFeed) return item;
    if (byte != kComma && byte != kCarriageReturn) continue;
    if (p - item > limit) return item;
    if (byte == kCarriageReturn) {
      if (p + 1 == end) return item;
      // The line feed after it goes with it; any other comes alone.
      if (p[1] == kLineFeed) ++p;
    }
    item = p + 1;
  }
  return item;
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

// plain_items_end_bytewise 64 bytes at a time, with the same answers. A
// window that holds no byte that ends an item or stops the passing (inside
// long items, in runs of NUL bytes) costs one test; in the others it is
// enough to know whether they hold ends and stops at all. Only where the
// passing may stop are the ends found one by one: at the first and the last
// window, in the window of a byte that stops it, and where an item may be
// longer than the limit. The windows between are looked at 16 bytes at a
// time, or 32 where the processor has AVX2. The buffer is kept as for
// WideScan.
class PlainItemsScan {
 public:
  enum class Lanes { kSse2, kAvx2 };

  static bool has(Lanes lanes) { return lanes == Lanes::kSse2 || has_avx2(); }

  static const uint8_t* items_end(const uint8_t* at, const uint8_t* end,
                                  uint16_t limit) {
    return items_end(at, end, limit,
                     has(Lanes::kAvx2) ? Lanes::kAvx2 : Lanes::kSse2);
  }

  static const uint8_t* items_end(const uint8_t* at, const uint8_t* end,
                                  uint16_t limit, Lanes lanes) {
    // Items between two ends of one window are shorter than the window.
    if (limit < kWindow) return plain_items_end_bytewise(at, end, limit);
    // The masks look at the byte before each one, which for `at` is not to
    // be looked at: a line feed there stops at once.
    if (at == end || *at == kLineFeed) return at;
    PlainItemsScan scan(at, end, limit);
    return scan.items_end(lanes);
  }

 private:
  PlainItemsScan(const uint8_t* at, const uint8_t* end, uint16_t limit)
      : end_(end), limit_(limit), item_(at) {}

  // Asked of the processor the first time it matters, not at start-up
  // (each question may cost a trip to the hypervisor).
  static bool has_avx2() {
    static int8_t answer = -1;
    if (answer < 0) answer = processor_has_avx2();
    return answer != 0;
  }

  static bool processor_has_avx2() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    // AVX, and the system saving its registers (XSAVE enabled by it).
    if ((ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
    unsigned saved, saved_high;
    __asm__("xgetbv" : "=a"(saved), "=d"(saved_high) : "c"(0));
    constexpr unsigned kSseAndAvxState = 0x6;
    if ((saved & kSseAndAvxState) != kSseAndAvxState) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & bit_AVX2) != 0;
  }

  static const uint8_t* window_of(const uint8_t* byte) {
    return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(byte) &
                                            ~uintptr_t{kWindow - 1});
  }

  const uint8_t* items_end(Lanes lanes) {
    const uint8_t* window = window_of(item_);
    if (take_exactly(window, ~uint64_t{0} << (item_ - window), false)) {
      return item_;
    }
    const uint8_t* const last = window_of(end_ - 1);
    for (;;) {
      window = lanes == Lanes::kAvx2
                   ? pass_windows_avx2(window + kWindow, last)
                   : pass_windows_sse2(window + kWindow, last);
      settle();
      if (take_exactly(window, ~uint64_t{0}, window[-1] == kCarriageReturn)) {
        return item_;
      }
    }
  }

  struct Found {
    bool stops;  // double quotes, Ctrl-Z, line feeds but after CR
    bool ends;   // commas and carriage returns
  };

  // Passes the windows from `window` on, up to `last`, that hold no byte
  // that stops the passing, and in which no item may be longer than the
  // limit. Returns the first window that is not passed, or `last`; the
  // windows after the first one of a call have a byte before them. `L` is
  // the lane width's tests (Sse2, Avx2); taken whole into each caller, so
  // that the AVX2 one compiles it for that processor.
  template <typename L>
  [[gnu::always_inline]] const uint8_t* pass_windows(
      const uint8_t* window, const uint8_t* const last) {
    const uint8_t* pending = pending_;
    // How many windows before this one held ends, up to 2: after two the
    // next one most likely does too, and no quick test is made first.
    int ends_before = 0;
    for (; window != last; window += kWindow) {
      if (ends_before < 2 && !L::may_end_items(window)) {
        ends_before = 0;
        continue;
      }
      const Found found = L::look_at(window);
      if (found.stops) break;
      if (!found.ends) {
        ends_before = 0;
        continue;
      }
      ends_before += ends_before < 2;
      if (!first_end_fits(window, pending)) break;
      pending = window;
    }
    pending_ = pending;
    return window;
  }

  const uint8_t* pass_windows_sse2(const uint8_t* window,
                                   const uint8_t* const last) {
    return pass_windows<Sse2>(window, last);
  }

  // The same, 32 bytes at a time.
  [[gnu::target("avx2")]] const uint8_t* pass_windows_avx2(
      const uint8_t* window, const uint8_t* const last) {
    return pass_windows<Avx2>(window, last);
  }

  // Whether the item that ends first in the window surely fits the limit:
  // it begins after `pending`'s ends, or at `item_`, and ends before the
  // window's last byte. When not, take_exactly tells.
  bool first_end_fits(const uint8_t* window, const uint8_t* pending) const {
    const uint8_t* const lowest = pending != nullptr ? pending : item_;
    return window + (kWindow - 1) - lowest <= limit_;
  }

  // Takes the items that end in the window into `item_`, up to the first
  // byte that stops the passing; true when the passing stops in the window.
  // Only the bytes `wanted` are looked at; `return_before`: whether the
  // byte before the window is a carriage return.
  bool take_exactly(const uint8_t* window, uint64_t wanted,
                    bool return_before) {
    const bool last = end_ - window <= static_cast<ptrdiff_t>(kWindow);
    if (last) wanted &= ~uint64_t{0} >> (kWindow - (end_ - window));
    uint64_t stops = 0;
    uint64_t ends = 0;
    Sse2::masks_of(window, return_before, stops, ends);
    stops &= wanted;
    ends &= wanted & ((stops & (0 - stops)) - 1);  // those before a stop
    if (ends != 0) {
      if (window + __builtin_ctzll(ends) - item_ > limit_) return true;
      const uint8_t* last_end = highest(window, ends);
      if (last_end + 1 == end_ && *last_end == kCarriageReturn) {
        // Whether a line feed goes with it is for the next read to tell.
        ends &= ~(uint64_t{1} << (last_end - window));
        if (ends == 0) return true;
        last_end = highest(window, ends);
      }
      item_ = after_end(last_end);
    }
    return stops != 0 || last;
  }

  // Takes the items up to the last end in the window of pending ends.
  void settle() {
    if (pending_ == nullptr) return;
    item_ = after_end(highest(pending_, Sse2::ends_of(pending_)));
    pending_ = nullptr;
  }

  static const uint8_t* after_end(const uint8_t* end_byte) {
    const uint8_t* next = end_byte + 1;
    if (*end_byte == kCarriageReturn && *next == kLineFeed) ++next;
    return next;
  }

  static const uint8_t* highest(const uint8_t* window, uint64_t bits) {
    return window + (63 - __builtin_clzll(bits));
  }

  // The bytes of a window 16 at a time.
  struct Sse2 {
    static __m128i part(const uint8_t* at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }

    static __m128i equal(__m128i bytes, uint8_t byte) {
      return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(byte)));
    }

    static uint64_t bits_of(__m128i hits, size_t n) {
      return static_cast<uint64_t>(
                 static_cast<uint16_t>(_mm_movemask_epi8(hits)))
             << (16 * n);
    }

    // False when the window holds none of the bytes that end items or stop
    // the passing. The bytes 08h to 0Fh and 18h to 1Fh (line ends, Ctrl-Z
    // and a few others) are one test: ORed with 17h they give 1Fh.
    static bool may_end_items(const uint8_t* window) {
      __m128i any = _mm_setzero_si128();
#pragma GCC unroll 4
      for (size_t n = 0; n < kWindow / 16; ++n) {
        const __m128i bytes = part(window + 16 * n);
        const __m128i control =
            equal(_mm_or_si128(bytes, _mm_set1_epi8(0x17)), 0x1F);
        any = _mm_or_si128(any, _mm_or_si128(control, equal(bytes, kQuote)));
        any = _mm_or_si128(any, equal(bytes, kComma));
      }
      return _mm_movemask_epi8(any) != 0;
    }

    // Whether the window holds stops and ends; the byte before it is read.
    static Found look_at(const uint8_t* window) {
      __m128i stops = _mm_setzero_si128();
      __m128i ends = _mm_setzero_si128();
#pragma GCC unroll 4
      for (size_t n = 0; n < kWindow / 16; ++n) {
        const __m128i bytes = part(window + 16 * n);
        const __m128i before = part(window + 16 * n - 1);
        stops = _mm_or_si128(
            stops, _mm_or_si128(
                       _mm_or_si128(equal(bytes, kQuote), equal(bytes, kCtrlZ)),
                       _mm_andnot_si128(equal(before, kCarriageReturn),
                                        equal(bytes, kLineFeed))));
        ends = _mm_or_si128(ends, _mm_or_si128(equal(bytes, kComma),
                                               equal(bytes, kCarriageReturn)));
      }
      return Found{_mm_movemask_epi8(stops) != 0, _mm_movemask_epi8(ends) != 0};
    }

    // The stops and ends of the window, a bit each, without reading the
    // byte before it.
    static void masks_of(const uint8_t* window, bool return_before,
                         uint64_t& stops, uint64_t& ends) {
      // Whether the byte before each part is a carriage return, in its
      // first byte.
      __m128i returns_before = _mm_cvtsi32_si128(return_before ? 0xFF : 0);
#pragma GCC unroll 4
      for (size_t n = 0; n < kWindow / 16; ++n) {
        const __m128i bytes = part(window + 16 * n);
        const __m128i returns = equal(bytes, kCarriageReturn);
        const __m128i after_returns =
            _mm_or_si128(_mm_slli_si128(returns, 1), returns_before);
        returns_before = _mm_srli_si128(returns, 15);
        stops |= bits_of(
            _mm_or_si128(
                _mm_or_si128(equal(bytes, kQuote), equal(bytes, kCtrlZ)),
                _mm_andnot_si128(after_returns, equal(bytes, kLineFeed))),
            n);
        ends |= bits_of(_mm_or_si128(equal(bytes, kComma), returns), n);
      }
    }

    static uint64_t ends_of(const uint8_t* window) {
      uint64_t ends = 0;
#pragma GCC unroll 4
      for (size_t n = 0; n < kWindow / 16; ++n) {
        const __m128i bytes = part(window + 16 * n);
        ends |= bits_of(
            _mm_or_si128(equal(bytes, kComma), equal(bytes, kCarriageReturn)),
            n);
      }
      return ends;
    }
  };

  // The same tests as Sse2's, 32 bytes at a time.
  struct Avx2 {
    [[gnu::target("avx2")]] static __m256i part(const uint8_t* at) {
      return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }

    [[gnu::target("avx2")]] static __m256i equal(__m256i bytes, uint8_t byte) {
      return _mm256_cmpeq_epi8(bytes,
                               _mm256_set1_epi8(static_cast<char>(byte)));
    }

    [[gnu::target("avx2")]] static bool any(__m256i hits) {
      return !_mm256_testz_si256(hits, hits);
    }

    [[gnu::target("avx2")]] static bool may_end_items(const uint8_t* window) {
      __m256i any_byte = _mm256_setzero_si256();
#pragma GCC unroll 2
      for (size_t n = 0; n < kWindow / 32; ++n) {
        const __m256i bytes = part(window + 32 * n);
        const __m256i control =
            equal(_mm256_or_si256(bytes, _mm256_set1_epi8(0x17)), 0x1F);
        any_byte = _mm256_or_si256(
            any_byte, _mm256_or_si256(control, equal(bytes, kQuote)));
        any_byte = _mm256_or_si256(any_byte, equal(bytes, kComma));
      }
      return any(any_byte);
    }

    [[gnu::target("avx2")]] static Found look_at(const uint8_t* window) {
      __m256i stops = _mm256_setzero_si256();
      __m256i ends = _mm256_setzero_si256();
#pragma GCC unroll 2
      for (size_t n = 0; n < kWindow / 32; ++n) {
        const __m256i bytes = part(window + 32 * n);
        const __m256i before = part(window + 32 * n - 1);
        stops = _mm256_or_si256(
            stops,
            _mm256_or_si256(
                _mm256_or_si256(equal(bytes, kQuote), equal(bytes, kCtrlZ)),
                _mm256_andnot_si256(equal(before, kCarriageReturn),
                                    equal(bytes, kLineFeed))));
        ends = _mm256_or_si256(ends,
                               _mm256_or_si256(equal(bytes, kComma),
                                               equal(bytes, kCarriageReturn)));
      }
      return Found{any(stops), any(ends)};
    }
  };

  const uint8_t* const end_;
  const ptrdiff_t limit_;
  const uint8_t* item_;  // the start of the first item not yet passed
  // The last window whose ends are not yet taken into `item_`: every item
  // up to its last end is passed.
  const uint8_t* pending_ = nullptr;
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
