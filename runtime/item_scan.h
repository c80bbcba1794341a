// Scans of the bytes read from a text file, byte by byte, by the rules of
// item_bytes.h: the end of a run of an item's bytes, the end of a run of NUL
// bytes, and the passing of items that are not kept. The DOS program reads
// with the first two; the wide reader (item_scan_wide.h) finds the same
// answers 64 bytes at a time, and the tests compare its answers with these.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime/item_bytes.h"

namespace runtime::item_scan {

using item_bytes::RunEnd;

// The first byte from `at` on that ends a run; the caller puts a NUL after
// the bytes read, which ends every run without a test of where they end.
// Bytes above the one end byte from 20h up take one test each, so letters
// and digits do.
inline const uint8_t* run_end_bytewise(const uint8_t* at, RunEnd end) {
  for (;; ++at) {
    while (*at > end.other) ++at;
    if (end.ends_at(*at)) return at;
  }
}

// The first byte from `at` on, up to `end`, that is not NUL.
inline const uint8_t* nul_run_end_bytewise(const uint8_t* at,
                                           const uint8_t* end) {
  while (at != end && *at == item_bytes::kNul) ++at;
  return at;
}

// Passing items that are not kept. From the start of an item at `at`, the
// items whose bytes hold no byte that stops the passing (item_bytes::
// in_passing) and end before `end`, at a line end only when its next byte is
// there too: by the reader's rules, each of them is its bytes up to that end
// (and the byte the line end takes with it), and it has no more bytes than
// that. Those that have at most `limit` bytes are passed; the answer is the
// start of the first item that is not passed, for the reader to read by its
// rules. The byte before `at` is taken for one that is no line end. `*end`
// must be readable.
inline const uint8_t* plain_items_end_bytewise(const uint8_t* at,
                                               const uint8_t* end,
                                               uint16_t limit) {
  using item_bytes::Passing;
  const uint8_t* item = at;
  for (const uint8_t* p = at; p != end; ++p) {
    const Passing passing = item_bytes::in_passing(*p);
    if (passing == Passing::kStops) return item;
    if (passing == Passing::kPassed) continue;
    if (p - item > limit) return item;
    if (item_bytes::ends_line(*p)) {
      // Whether the byte it takes with it follows is for the next read.
      if (p + 1 == end) return item;
      if (p[1] == item_bytes::kTakenWithLineEnd) ++p;
    }
    item = p + 1;
  }
  return item;
}

}  // namespace runtime::item_scan
