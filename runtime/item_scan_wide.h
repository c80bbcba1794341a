// The scans of item_scan.h 64 bytes at a time, for the wide reader
// (reader_config.h): each gives the answers of its byte-wise form, which the
// tests compare it with. The bytes are looked at in windows of 64 on 64-byte
// boundaries, 16 at a time with SSE2 (every x86-64). Only the windows in the
// middle of a passing of items are looked at 32 at a time with AVX2, where
// the processor has it (PlainItemsScan::pass_windows): the run scan
// (WideScan) and the windows where a passing finds its ends one by one
// (take_exactly, settle) are SSE2 on every processor. What a byte is comes from
// item_bytes.h: the run scan only skips the bytes that cannot end a run and
// leaves the rest to RunEnd::ends_at; the passing classifies every byte of a
// window by item_bytes::in_passing, with one classify for each lane width
// written from it.
#pragma once

#include <cpuid.h>
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "runtime/item_bytes.h"
#include "runtime/item_scan.h"
#include "runtime/reader_paths.h"

namespace runtime::item_scan {

// The buffer is aligned to 64 and has room for the whole window that holds
// the NUL after its last byte.
constexpr size_t kWindow = 64;

// The run scan with the mask of the window last looked at kept, so that the
// next run in that window costs a few instructions: items of a dozen bytes
// cost no more than they did byte by byte. Its buffer's bytes must not change
// unless forget() is called.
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
        if (end.ends_at(*found)) return found;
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
  // one by one), which takes in every end of a RunEnd.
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

// ---- The lane widths ----

// The tests on a part of a window, `kLanes` bytes, for each lane width: a
// byte compared with each lane, lanes joined, and the lanes as bits. OneByte
// is the width of one, evaluated when the program is compiled, so that a
// test written for the lanes can be taken apart by byte.
struct OneByte {
  static constexpr size_t kLanes = 1;
  using Part = uint8_t;
  static constexpr Part none() { return 0; }
  static constexpr Part equal(Part bytes, uint8_t byte) {
    return bytes == byte ? 0xFF : 0;
  }
  static constexpr Part either(Part a, Part b) { return a | b; }
  static constexpr Part with_bits(Part bytes, uint8_t bits) {
    return bytes | bits;
  }
};

struct Sse2 {
  static constexpr size_t kLanes = 16;
  using Part = __m128i;
  static Part load(const uint8_t* at) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(at));
  }
  static Part none() { return _mm_setzero_si128(); }
  static Part equal(Part bytes, uint8_t byte) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(byte)));
  }
  static Part either(Part a, Part b) { return _mm_or_si128(a, b); }
  static Part with_bits(Part bytes, uint8_t bits) {
    return _mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(bits)));
  }
  static uint64_t bits(Part hits) {
    return static_cast<uint16_t>(_mm_movemask_epi8(hits));
  }
  static bool any(Part hits) { return _mm_movemask_epi8(hits) != 0; }
};

struct Avx2 {
  static constexpr size_t kLanes = 32;
  using Part = __m256i;
  [[gnu::target("avx2")]] static Part load(const uint8_t* at) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
  }
  [[gnu::target("avx2")]] static Part none() { return _mm256_setzero_si256(); }
  [[gnu::target("avx2")]] static Part equal(Part bytes, uint8_t byte) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(byte)));
  }
  [[gnu::target("avx2")]] static Part either(Part a, Part b) {
    return _mm256_or_si256(a, b);
  }
  [[gnu::target("avx2")]] static Part with_bits(Part bytes, uint8_t bits) {
    return _mm256_or_si256(bytes, _mm256_set1_epi8(static_cast<char>(bits)));
  }
  [[gnu::target("avx2")]] static uint64_t bits(Part hits) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(hits));
  }
  [[gnu::target("avx2")]] static bool any(Part hits) {
    return !_mm256_testz_si256(hits, hits);
  }
};

// From here to the passing, the templates on a lane width `L` are written
// once for every lane width, and taken whole into their callers, so that the
// AVX2 ones compile for that processor. g++ warns of AVX2 lanes passed to and
// from them where they stand, compiled without AVX, that the ABI would change:
// it never applies, as every call of them is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// ---- The bytes that matter to the passing ----

// A few bytes, as a constant list.
template <size_t kCount>
struct ByteList {
  uint8_t bytes[kCount];
};

template <bool (*kTest)(uint8_t)>
constexpr size_t count_bytes() {
  size_t count = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    count += kTest(static_cast<uint8_t>(byte));
  }
  return count;
}

// The bytes for which `kTest` holds.
template <bool (*kTest)(uint8_t)>
constexpr ByteList<count_bytes<kTest>()> bytes_where() {
  ByteList<count_bytes<kTest>()> list{};
  size_t count = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (kTest(static_cast<uint8_t>(byte))) {
      list.bytes[count++] = static_cast<uint8_t>(byte);
    }
  }
  return list;
}

// Part of the quick test that only skips (may_matter): the bytes 08h to 0Fh
// and 18h to 1Fh (line ends, Ctrl-Z and a few others) are one test, as ORed
// with 17h they give 1Fh; each other byte that matters is a test of its own.
template <typename L>
[[gnu::always_inline]] constexpr void mark_control_bytes(
    const typename L::Part& bytes, typename L::Part& hits) {
  hits = L::either(hits, L::equal(L::with_bits(bytes, 0x17), 0x1F));
}

namespace passing_bytes {
using item_bytes::kTakenWithLineEnd;
constexpr bool ends(uint8_t byte) {
  return item_bytes::in_passing(byte) == item_bytes::Passing::kEnds;
}
constexpr bool stops(uint8_t byte) {
  return item_bytes::in_passing(byte) == item_bytes::Passing::kStops;
}
constexpr bool matters(uint8_t byte) {
  return item_bytes::in_passing(byte) != item_bytes::Passing::kPassed;
}
constexpr bool ends_line(uint8_t byte) { return item_bytes::ends_line(byte); }
// The byte a line end takes with it is an end or a stop only where it comes
// alone, not right after a line end: it is looked at on its own.
constexpr bool ends_besides_taken(uint8_t byte) {
  return ends(byte) && byte != kTakenWithLineEnd;
}
constexpr bool stops_besides_taken(uint8_t byte) {
  return stops(byte) && byte != kTakenWithLineEnd;
}
// The bytes that matter that mark_control_bytes leaves out.
constexpr bool outside_control_bytes(uint8_t byte) {
  OneByte::Part hits = OneByte::none();
  mark_control_bytes<OneByte>(byte, hits);
  return matters(byte) && hits == 0;
}
}  // namespace passing_bytes

constexpr auto kEndsBesidesTaken =
    bytes_where<passing_bytes::ends_besides_taken>();
constexpr auto kStopsBesidesTaken =
    bytes_where<passing_bytes::stops_besides_taken>();
constexpr auto kLineEnds = bytes_where<passing_bytes::ends_line>();
constexpr ByteList<1> kTaken{{item_bytes::kTakenWithLineEnd}};
constexpr bool kLoneTakenEnds =
    passing_bytes::ends(item_bytes::kTakenWithLineEnd);
constexpr bool kLoneTakenStops =
    passing_bytes::stops(item_bytes::kTakenWithLineEnd);
constexpr auto kOutsideControlBytes =
    bytes_where<passing_bytes::outside_control_bytes>();

// The byte before each byte of a window, as bits: bit n of `bits` moved to
// bit n + 1, and bit 0 from `before`, which says it of the byte before the
// window.
constexpr uint64_t follows(uint64_t bits, bool before) {
  return bits << 1 | uint64_t{before};
}

// Of the bytes `taken` that a line end takes with it, those that come alone;
// `line_end_before`: whether the byte before the window is a line end.
constexpr uint64_t lone_taken(uint64_t taken, uint64_t line_ends,
                              bool line_end_before) {
  return taken & ~follows(line_ends, line_end_before);
}

// ---- What a window holds ----

// Every byte of a window, as bits: bit n for byte n.
constexpr uint64_t kWholeWindow = ~uint64_t{0};

// The ends and stops of the passing in a window, each at its bit.
struct Found {
  uint64_t ends;
  uint64_t stops;
};

// Whether a window holds ends, and stops, at all: two answers, from lanes
// joined that say nothing of where the bytes are. (Kept as two bools, the
// answers were packed into one register and the AVX2 passing of short items
// ran 15% slower, g++ 12.2.)
class Holds {
 public:
  constexpr Holds(uint64_t ends, uint64_t stops) : ends_(ends), stops_(stops) {}
  constexpr bool ends() const { return ends_ != 0; }
  constexpr bool stops() const { return stops_ != 0; }

 private:
  uint64_t ends_;
  uint64_t stops_;
};

// Marks in `hits` the lanes of `bytes` that hold one of the bytes of `list`.
template <typename L, size_t kCount>
[[gnu::always_inline]] constexpr void mark_any_of(const typename L::Part& bytes,
                                                  const ByteList<kCount>& list,
                                                  typename L::Part& hits) {
#pragma GCC unroll 8
  for (size_t i = 0; i < kCount; ++i) {
    hits = L::either(hits, L::equal(bytes, list.bytes[i]));
  }
}

template <typename L, size_t kCount>
[[gnu::always_inline]] inline uint64_t bits_of_any(
    const typename L::Part& bytes, const ByteList<kCount>& list) {
  typename L::Part hits = L::none();
  mark_any_of<L>(bytes, list, hits);
  return L::bits(hits);
}

// The ends and stops of a window by the lanes of L. The line ends among the
// bytes not `looked_at` take nothing with them.
template <typename L>
[[gnu::always_inline]] inline Found found_in(
    const uint8_t* window, bool line_end_before,
    uint64_t looked_at = kWholeWindow) {
  uint64_t ends = 0;
  uint64_t stops = 0;
  uint64_t line_ends = 0;
  uint64_t taken = 0;
#pragma GCC unroll 4
  for (size_t n = 0; n < kWindow / L::kLanes; ++n) {
    const typename L::Part bytes = L::load(window + n * L::kLanes);
    const size_t shift = n * L::kLanes;
    ends |= bits_of_any<L>(bytes, kEndsBesidesTaken) << shift;
    stops |= bits_of_any<L>(bytes, kStopsBesidesTaken) << shift;
    line_ends |= bits_of_any<L>(bytes, kLineEnds) << shift;
    taken |= bits_of_any<L>(bytes, kTaken) << shift;
  }
  const uint64_t lone =
      lone_taken(taken, line_ends & looked_at, line_end_before);
  return Found{ends | (kLoneTakenEnds ? lone : 0),
               stops | (kLoneTakenStops ? lone : 0)};
}

// Whether a window holds ends and stops at all, with fewer tests than
// found_in: the lanes of all its parts are joined before they are made bits,
// which says nothing of where the bytes are. For the windows between the
// first and the last, where the passing spends its time.
template <typename L>
[[gnu::always_inline]] inline Holds holds(const uint8_t* window,
                                          bool line_end_before) {
  typename L::Part ends = L::none();
  typename L::Part stops = L::none();
  uint64_t line_ends = 0;
  uint64_t taken = 0;
#pragma GCC unroll 4
  for (size_t n = 0; n < kWindow / L::kLanes; ++n) {
    const typename L::Part bytes = L::load(window + n * L::kLanes);
    const size_t shift = n * L::kLanes;
    mark_any_of<L>(bytes, kEndsBesidesTaken, ends);
    mark_any_of<L>(bytes, kStopsBesidesTaken, stops);
    line_ends |= bits_of_any<L>(bytes, kLineEnds) << shift;
    taken |= bits_of_any<L>(bytes, kTaken) << shift;
  }
  const uint64_t lone = lone_taken(taken, line_ends, line_end_before);
  return Holds{L::bits(ends) | (kLoneTakenEnds ? lone : 0),
               L::bits(stops) | (kLoneTakenStops ? lone : 0)};
}

// A quick test that only skips: false when a window holds no byte that
// matters to the passing, and otherwise holds tells.
template <typename L>
[[gnu::always_inline]] inline bool may_matter(const uint8_t* window) {
  typename L::Part hits = L::none();
#pragma GCC unroll 4
  for (size_t n = 0; n < kWindow / L::kLanes; ++n) {
    const typename L::Part bytes = L::load(window + n * L::kLanes);
    mark_control_bytes<L>(bytes, hits);
    mark_any_of<L>(bytes, kOutsideControlBytes, hits);
  }
  return L::any(hits);
}

#pragma GCC diagnostic pop

// ---- The passing ----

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
    if (at == end) return at;
    PlainItemsScan scan(at, end, limit);
    return scan.pass(lanes);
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

  // The one way the byte before a window is looked at: only for a window
  // that has one, which every window but the first of a passing has.
  static bool line_end_before(const uint8_t* window) {
    return item_bytes::ends_line(window[-1]);
  }

  // Passes the items from `item_` on; the start of the first one that is not
  // passed.
  const uint8_t* pass(Lanes lanes) {
    const uint8_t* window = window_of(item_);
    // The bytes before `item_` are not looked at, nor whether one of them
    // is a line end.
    if (take_exactly(window, kWholeWindow << (item_ - window), false)) {
      return item_;
    }
    const uint8_t* const last = window_of(end_ - 1);
    for (;;) {
      window = lanes == Lanes::kAvx2
                   ? pass_windows_avx2(window + kWindow, last)
                   : pass_windows_sse2(window + kWindow, last);
      settle();
      if (take_exactly(window, kWholeWindow, line_end_before(window))) {
        return item_;
      }
    }
  }

  // Passes the windows from `window` on, up to `last`, that hold no byte
  // that stops the passing, and in which no item may be longer than the
  // limit. Returns the first window that is not passed, or `last`; the
  // windows after the first one of a call have a byte before them. Taken
  // whole into each caller, so that the AVX2 one compiles it for that
  // processor.
  template <typename L>
  [[gnu::always_inline]] const uint8_t* pass_windows(
      const uint8_t* window, const uint8_t* const last) {
    const uint8_t* pending = pending_;
    // How many windows before this one held ends, up to 2: after two the
    // next one most likely does too, and no quick test is made first.
    int ends_before = 0;
    for (; window != last; window += kWindow) {
      if (ends_before < 2 && !may_matter<L>(window)) {
        ends_before = 0;
        continue;
      }
      const Holds held = holds<L>(window, line_end_before(window));
      if (held.stops()) break;
      if (!held.ends()) {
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
  // Only the bytes `wanted` are looked at.
  bool take_exactly(const uint8_t* window, uint64_t wanted,
                    bool line_end_before) {
    reader_paths::count(&reader_paths::Counts::windows_taken_exactly);
    const bool last = end_ - window <= static_cast<ptrdiff_t>(kWindow);
    if (last) wanted &= kWholeWindow >> (kWindow - (end_ - window));
    const Found found = found_in<Sse2>(window, line_end_before, wanted);
    const uint64_t stops = found.stops & wanted;
    // The ends before the first stop.
    uint64_t ends = found.ends & wanted & ((stops & (0 - stops)) - 1);
    if (ends != 0) {
      if (window + __builtin_ctzll(ends) - item_ > limit_) return true;
      const uint8_t* last_end = highest(window, ends);
      if (last_end + 1 == end_ && item_bytes::ends_line(*last_end)) {
        // Whether the byte it takes with it follows is for the next read.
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
    const Found found = found_in<Sse2>(pending_, line_end_before(pending_));
    item_ = after_end(highest(pending_, found.ends));
    pending_ = nullptr;
  }

  static const uint8_t* after_end(const uint8_t* end_byte) {
    const uint8_t* next = end_byte + 1;
    if (item_bytes::ends_line(*end_byte) &&
        *next == item_bytes::kTakenWithLineEnd) {
      ++next;
    }
    return next;
  }

  static const uint8_t* highest(const uint8_t* window, uint64_t bits) {
    return window + (63 - __builtin_clzll(bits));
  }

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

}  // namespace runtime::item_scan
