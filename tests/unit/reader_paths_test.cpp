// The fast ways of reading a text file against the general one, and pinned
// to the items they exist for. The common item's way (read_common_item) must
// give read_one_item's items, ends and failures on any bytes, at every place
// in the buffer; and since a fast way that gives up too early still gives
// the right items, only slowly, the reader's counts of the ways it took
// (runtime/reader_paths.h, kept by the test builds) pin that a common item
// never reaches the general reader and that the items past the slots are
// passed a buffer at a time where the reader passes them.
#include "runtime/reader_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/reader_config.h"
#include "runtime/text_file.h"
#include "tests/named_cases.h"
#include "tests/unit/service_run.h"

namespace {

using namespace std::string_literals;
using named_cases::PrintTo;
using runtime::at_end;
using runtime::close_file;
using runtime::open_input;
using runtime::read_item;
using runtime::TextVariable;
namespace reader_paths = runtime::reader_paths;
using service_run::reported_message;
using service_run::run_services;
using service_run::same_bytes;

constexpr char kItemsPath[] = "C:\\ITEMS.DAT";
constexpr auto kItemsName = runtime::checked_file_name("ITEMS.DAT");

sim::Machine machine_with_items(const std::string& bytes,
                                uint16_t read_block = 512) {
  sim::Machine m = service_run::redirected_machine();
  m.files[kItemsPath].bytes = bytes;
  m.file_read_block = read_block;
  return m;
}

// Sends every item to read_one_item while it lives.
class GeneralReaderOnly {
 public:
  GeneralReaderOnly() { reader_paths::take_common_items = false; }
  ~GeneralReaderOnly() { reader_paths::take_common_items = true; }
};

struct Reading {
  std::vector<std::string> items;
  std::optional<std::string> message;  // of the report that ended the run
  bool finished = false;
  int16_t at_end_afterwards = 0;
  reader_paths::Counts counts{};
  std::size_t reads = 0;  // DOS reads of the file
};

// Reads the file as the caller file loader does: the first `kept` items
// into a slot each, every later one dropped in one read.
Reading read_items(const sim::Machine& m, std::size_t kept = SIZE_MAX) {
  Reading reading;
  reader_paths::counts = {};
  const sim::Result result = run_services(m, [&reading, kept] {
    open_input(kItemsName, 1);
    TextVariable slot;
    while (at_end(1) == 0) {
      if (reading.items.size() == kept) {
        read_item(1, runtime::kEveryItemLeft);
        continue;
      }
      read_item(1, &slot);
      reading.items.push_back(service_run::text_of(slot));
      slot = runtime::Literal("");  // holds no room afterwards
    }
    reading.at_end_afterwards = at_end(1);
    close_file(1);
    reading.finished = true;
  });
  reading.message = reported_message(result);
  reading.counts = reader_paths::counts;
  reading.reads = result.file_reads.size();
  return reading;
}

// ---- The common item against the general reader ----

// Random files of items of every kind, mostly of the common one: empty
// items between commas, line ends of every form, blanks, quotes, NUL bytes,
// a Ctrl-Z now and then and items longer than a read.
std::string random_items(std::mt19937& random) {
  static const std::string kPieces[] = {
      ",", ",,", ",,,", "\r\n", "\r\n", "\r\n",  "\r", "\n",   "\n\r",
      " ", "  ", "\t",  "\"",   "\0"s,  "\r\n ", " ,", "\x1A", "\r\n\r\n"};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> rare(0, 30);
  const unsigned gap = 1 + random() % 12;
  const std::size_t size = 200 + random() % 1600;
  std::string bytes;
  while (bytes.size() < size) {
    if (random() % gap != 0) {
      bytes += static_cast<char>('A' + random() % 26);
      continue;
    }
    std::size_t n = piece(random);
    if (n == 16 && rare(random) != 0) n = 3;  // Ctrl-Z ends the file
    bytes += kPieces[n];
    if (rare(random) == 0) bytes += std::string(300 + random() % 700, 'L');
  }
  return bytes;
}

void expect_same_reading(const Reading& common, const Reading& general) {
  EXPECT_EQ(common.finished, general.finished);
  EXPECT_EQ(common.message, general.message);
  EXPECT_EQ(common.at_end_afterwards, general.at_end_afterwards);
  ASSERT_EQ(common.items.size(), general.items.size());
  for (std::size_t i = 0; i < general.items.size(); ++i) {
    ASSERT_TRUE(same_bytes(common.items[i], general.items[i])) << "item " << i;
  }
  EXPECT_EQ(common.reads, general.reads);
  EXPECT_EQ(general.counts.common_items, 0u);
}

// Every file is read again behind a first line of 0 to 40 bytes, so that the
// ends of its items come at every place before, on and after the edges of
// the reads.
TEST(CommonItem, ReadsWhatTheGeneralReaderReads) {
  std::mt19937 random(12345);
  uint32_t common_items = 0;
  uint32_t items = 0;
  for (int round = 0; round < 200; ++round) {
    const std::string bytes = random_items(random);
    for (std::size_t shift = 0; shift <= 40; ++shift) {
      SCOPED_TRACE("round " + std::to_string(round) + " shift " +
                   std::to_string(shift));
      const std::string line(shift, 'S');
      // The wide reader's reads are as large as the port's, the DOS
      // program's 512 bytes whatever the port reads.
      const uint16_t block =
          static_cast<uint16_t>(shift % 3 == 0 ? 512 : 512 + random() % 1500);
      const sim::Machine m = machine_with_items(line + "\r\n" + bytes, block);
      const Reading common = read_items(m);
      Reading general;
      {
        GeneralReaderOnly only;
        general = read_items(m);
      }
      expect_same_reading(common, general);
      if (testing::Test::HasFatalFailure()) return;
      common_items += common.counts.common_items;
      items += static_cast<uint32_t>(common.items.size());
    }
  }
  // Many items are of the common kind: the comparison is of the two ways.
  EXPECT_GT(common_items, items / 4) << items << " items";
}

// ---- Each fast way takes the items it is for ----

TEST(ReaderPaths, CommonItemsNeverReachTheGeneralReader) {
  const std::string lines =
      "100\r\nSYSOP\r\nTOWN,ST\r\nA  \r\n9600\r\nY\rN\r"
      "20:15 03/14/92\r\nAB\"CD\r\n\xFF\x80\r\nz\r\nL11\r\nL12\r\n";
  const Reading reading = read_items(machine_with_items(lines));
  ASSERT_TRUE(reading.finished) << *reading.message;
  EXPECT_EQ(reading.items.size(), 14u);
  EXPECT_EQ(reading.counts.common_items, 14u);
  EXPECT_EQ(reading.counts.general_items, 0u);
}

// Every other item goes to read_one_item, the one after it to the common
// item's way again.
struct OtherItemCase {
  const char* name;
  std::string bytes;  // between the item "A" and the item "Z"
};

class OtherItems : public testing::TestWithParam<OtherItemCase> {};

TEST_P(OtherItems, GoToTheGeneralReader) {
  const Reading reading =
      read_items(machine_with_items("A\r\n" + GetParam().bytes + "\r\nZ\r\n"));
  ASSERT_TRUE(reading.finished) << *reading.message;
  EXPECT_EQ(reading.counts.common_items, 2u);
  EXPECT_EQ(reading.counts.general_items, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OtherItems,
    testing::Values(
        OtherItemCase{"empty", ""}, OtherItemCase{"space_first", " B"},
        OtherItemCase{"tab_first", "\tB"}, OtherItemCase{"quoted", "\"B,C\""},
        OtherItemCase{"byte_below_the_comma_first", "#1"},
        OtherItemCase{"tab_inside", "B\tC"},
        OtherItemCase{"nul_inside", "B\0C"s},
        OtherItemCase{"line_feed_inside", "B\nC"},
        // The carriage return is the last byte of the first read.
        OtherItemCase{"line_end_at_the_end_of_a_read", std::string(508, 'B')}),
    named_cases::by_name);

// The items past the slots: where the reader passes them, the general reader
// reads an item only where a passing stops, at the edges of the reads, and
// each passing finds the ends one by one only in its first and last window.
TEST(ReaderPaths, PlainItemsPastTheSlotsArePassedAReadAtATime) {
  std::string bytes;
  for (int n = 1; n <= 20000; ++n) {
    bytes += "ITEM " + std::to_string(n) + (n % 3 == 0 ? "," : "\r\n");
  }
  const Reading reading = read_items(machine_with_items(bytes, 32768), 20);
  ASSERT_TRUE(reading.finished) << *reading.message;
  EXPECT_EQ(reading.counts.common_items, 20u);
  if (!runtime::reader_config::kPassPlainItems) {
    // The DOS program reads them all by every rule.
    EXPECT_EQ(reading.counts.general_items, 20000u - 20u);
    return;
  }
  EXPECT_GE(reading.counts.general_items, 1u);
  EXPECT_LE(reading.counts.general_items, reading.reads);
  EXPECT_LE(reading.counts.windows_taken_exactly,
            2 * reading.counts.general_items);
}

}  // namespace
