// The two ways of finding the end of a run (item_scan.h) give the same byte
// on any bytes: the DOS program's byte-wise loop and the one that reads 64
// bytes at a time; and the two ways of passing items that are not kept stop
// at the same byte.
#include <gtest/gtest.h>
#include <string.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/item_scan_wide.h"

#ifdef __SSE2__

namespace {

using namespace runtime::item_scan;
using runtime::item_bytes::kPlainRunEnd;
using runtime::item_bytes::kQuotedRunEnd;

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

// ---- Passing items that are not kept ----

// A buffer for passing items: at least one window before its bytes, as the
// reader's buffer may hold the bytes of an earlier read there, and room
// after them for the window that holds the byte at the end.
template <size_t kSize>
struct PassBuffer {
  alignas(kWindow) uint8_t bytes[kWindow + kSize + kWindow];
  uint8_t* const start = bytes + kWindow;
};

// Items of a few bytes to a few hundred, ended by commas, lone carriage
// returns and CR LF, now and then the bytes that stop passing (a double
// quote, Ctrl-Z, a line feed on its own, one right after a CR that follows
// it) and the others that matter to an item (NUL, tab, space). `gap` is
// about how many bytes lie between two such bytes.
void fill_items(uint8_t* bytes, size_t count, std::mt19937& random,
                unsigned gap) {
  static constexpr const char* kPieces[] = {
      ",",  "\r",   "\r\n",   "\r\n", "\r\n",   ",",  "\"", "\x1A",
      "\n", "\n\r", "\r\n\n", "\0",   "\0\0\0", "\t", "  ", "\r\n\r\n"};
  std::uniform_int_distribution<unsigned> often(0, gap);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  // The stopping pieces are rarer than the others, so that runs of many
  // items are passed.
  std::uniform_int_distribution<int> stops_too(0, 7);
  size_t i = 0;
  while (i < count) {
    if (often(random) != 0) {
      bytes[i] = static_cast<uint8_t>('A' + i % 26);
      ++i;
      continue;
    }
    size_t n = piece(random);
    if (n >= 6 && n <= 10 && stops_too(random) != 0) n = 2;
    const char* p = kPieces[n];
    const size_t length = n == 11 ? 1 : n == 12 ? 3 : strlen(p);
    for (size_t k = 0; k < length && i < count; ++k) bytes[i++] = p[k];
  }
}

// The ways of looking at the windows that this processor has: 16 bytes at
// a time on every one, 32 on those with AVX2.
std::vector<PlainItemsScan::Lanes> lanes_here() {
  std::vector<PlainItemsScan::Lanes> here;
  for (const auto lanes :
       {PlainItemsScan::Lanes::kSse2, PlainItemsScan::Lanes::kAvx2}) {
    if (PlainItemsScan::has(lanes)) here.push_back(lanes);
  }
  return here;
}

// Compares the wide ways of passing items with the byte-wise one from every
// start in `[0, length]` of the bytes (every `step`th), for each limit.
template <size_t kSize>
void expect_same_passing(const PassBuffer<kSize>& buffer, size_t length,
                         std::initializer_list<uint16_t> limits,
                         size_t step = 1) {
  const uint8_t* const end = buffer.start + length;
  for (const auto lanes : lanes_here()) {
    for (const uint16_t limit : limits) {
      for (size_t from = 0; from <= length; from += step) {
        const uint8_t* at = buffer.start + from;
        ASSERT_EQ(PlainItemsScan::items_end(at, end, limit, lanes),
                  plain_items_end_bytewise(at, end, limit))
            << "from " << from << " of " << length << " limit " << limit
            << " lanes " << static_cast<int>(lanes);
      }
    }
  }
}

TEST(PlainItems, WidePassingStopsWhereTheByteWiseLoopStops) {
  std::mt19937 random(23);
  PassBuffer<1024> buffer;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Every end of the bytes in a window, and bytes from an earlier read
    // (from earlier rounds) before and after them.
    const size_t length = random() % 1024;
    fill_items(buffer.start, length, random, 2 + random() % 40);
    if (round % 4 == 1) {
      buffer.start[length - 1] = '\r';  // the line feed may follow
    }
    buffer.start[length] = 0;
    expect_same_passing(buffer, length, {0, 5, 63, 64, 65, 70, 130, 32766});
  }
}

// Items that are longer than the limit, or nearly so, lie across many
// windows: they are found by the windows in which no end is looked for.
TEST(PlainItems, WidePassingFindsTheItemsTooLongAcrossWindows) {
  std::mt19937 random(24);
  PassBuffer<2048> buffer;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const size_t length = 1024 + random() % 1024;
    fill_items(buffer.start, length, random, 100 + random() % 400);
    buffer.start[length] = 0;
    const uint16_t near = static_cast<uint16_t>(64 + random() % 400);
    expect_same_passing(buffer, length,
                        {64, 127, 128, 129, 200, near, uint16_t(near + 1)});
  }
}

// The longest item of all, and one byte more, among items passed before and
// after it.
TEST(PlainItems, WidePassingFindsTheLongestItem) {
  constexpr uint16_t kLimit = 32766;
  constexpr size_t kLength = kLimit + 200;
  PassBuffer<kLength> buffer;
  for (const size_t item : {size_t{kLimit}, size_t{kLimit} + 1}) {
    for (const size_t first : {size_t{0}, size_t{1}, size_t{5}, size_t{64}}) {
      SCOPED_TRACE("item of " + std::to_string(item) + " after " +
                   std::to_string(first));
      std::string bytes(first, ',');
      bytes += std::string(item, 'L');
      bytes += "\r\nA,B\r\n";
      bytes.resize(kLength, 'T');
      memcpy(buffer.start, bytes.data(), kLength);
      buffer.start[kLength] = 0;
      expect_same_passing(buffer, kLength, {kLimit}, 61);
      const uint8_t* at = buffer.start;
      const uint8_t* const stop =
          PlainItemsScan::items_end(at, buffer.start + kLength, kLimit);
      // Past the long item and the two after it when it fits, up to the
      // bytes that end in no end; before it when it does not fit.
      EXPECT_EQ(stop - buffer.start, item == kLimit
                                         ? ptrdiff_t(first + item + 2 + 5)
                                         : ptrdiff_t(first));
    }
  }
}

// A read of plain items is passed whole, and looked at one end at a time
// only in its first and its last window: a window in which the passing
// stopped early would hand its items to the reader, which would read them
// right, only slowly.
TEST(PlainItems, AReadOfPlainItemsIsPassedWhole) {
  constexpr size_t kRead = 32768;
  PassBuffer<kRead> buffer;
  const std::string lines[] = {"SOME TEXT,MORE\r\n", "A\rB,C\r\n\r\n",
                               std::string(300, 'L') + ",",
                               std::string(200, '\0') + "\r\n"};
  std::string bytes;
  for (size_t n = 0; bytes.size() < kRead; ++n) bytes += lines[n % 4];
  memcpy(buffer.start, bytes.data(), kRead);
  buffer.start[kRead] = 0;
  const uint8_t* const end = buffer.start + kRead;
  // Up to the last item, which runs past the read.
  const uint8_t* const passed =
      plain_items_end_bytewise(buffer.start, end, 32766);
  ASSERT_GT(passed, end - 320);
  for (const auto lanes : lanes_here()) {
    SCOPED_TRACE("lanes " + std::to_string(static_cast<int>(lanes)));
    runtime::reader_paths::counts = {};
    EXPECT_EQ(PlainItemsScan::items_end(buffer.start, end, 32766, lanes),
              passed);
    EXPECT_EQ(runtime::reader_paths::counts.windows_taken_exactly, 2u);
  }
}

}  // namespace

#endif
