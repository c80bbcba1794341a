// The two ways of finding the end of a run (item_scan.h) give the same byte
// on any bytes: the DOS program's byte-wise loop and the one that reads 64
// bytes at a time.
#include "runtime/item_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#ifdef __SSE2__

namespace {

using namespace runtime::item_scan;

// A buffer as the reader keeps one: aligned, `length` bytes drawn mostly
// from the bytes that end or change an item, then a NUL and room for the
// window that holds it.
struct Buffer {
  alignas(kWindow) uint8_t bytes[1024 + kWindow];
  size_t length;
};

void fill(Buffer& buffer, std::mt19937& random, size_t length) {
  static constexpr uint8_t kAlphabet[] = {0,    0x1A, ',', '"', '\r', '\n',
                                          '\t', ' ',  'A', 'z', 0x80, 0xFF};
  std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 1);
  std::uniform_int_distribution<int> rare(0, 15);
  for (size_t i = 0; i < sizeof buffer.bytes; ++i) {
    // Mostly letters, with runs of one kind now and then.
    buffer.bytes[i] = rare(random) == 0 ? kAlphabet[pick(random)] : 'L';
  }
  buffer.length = length;
  buffer.bytes[length] = 0;
}

TEST(ItemScan, WideScanFindsTheByteTheByteWiseLoopFinds) {
  std::mt19937 random(16);
  Buffer buffer;
  WideScan scan;
  for (int round = 0; round < 300; ++round) {
    fill(buffer, random, static_cast<size_t>(random() % 1024));
    scan.forget();  // the bytes changed
    for (const RunEnd end : {kPlainRunEnd, kQuotedRunEnd, kPlainRunEnd}) {
      for (size_t from = 0; from <= buffer.length; ++from) {
        const uint8_t* at = buffer.bytes + from;
        ASSERT_EQ(scan.run_end(at, end), run_end_bytewise(at, end))
            << "round " << round << " from " << from << " end "
            << int(end.other);
      }
    }
  }
}

TEST(ItemScan, NulRunsEndWhereTheByteWiseLoopSays) {
  std::mt19937 random(17);
  Buffer buffer;
  for (int round = 0; round < 300; ++round) {
    fill(buffer, random, static_cast<size_t>(random() % 1024));
    // Long runs of NUL bytes, up to the end of the bytes and past it.
    const size_t start = random() % (buffer.length + 1);
    const size_t run = random() % 200;
    for (size_t i = start; i < start + run && i < sizeof buffer.bytes; ++i) {
      buffer.bytes[i] = 0;
    }
    const uint8_t* end = buffer.bytes + buffer.length;
    for (size_t from = 0; from <= buffer.length; ++from) {
      const uint8_t* at = buffer.bytes + from;
      ASSERT_EQ(nul_run_end_wide(at, end), nul_run_end_bytewise(at, end))
          << "round " << round << " from " << from;
    }
  }
}

}  // namespace

#endif
