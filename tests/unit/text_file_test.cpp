// Text files read item by item: the item rules over byte sequences, the
// end test, path building, and every failure of opening, reading and
// closing with the run-time error it raises.
#include "runtime/text_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/error_numbers.h"
#include "runtime/reader_config.h"
#include "tests/named_cases.h"
#include "tests/unit/service_run.h"

namespace {

using named_cases::PrintTo;
using namespace std::string_literals;
using runtime::at_end;
using runtime::close_file;
using runtime::open_input;
using runtime::read_item;
using runtime::Temporary;
using runtime::TextVariable;
using service_run::redirected_machine;
using service_run::reported_message;
using service_run::run_services;
using service_run::same_bytes;
using service_run::text_of;

constexpr char kItemsPath[] = "C:\\ITEMS.DAT";

// Names fixed in the tests, checked when compiled as the program's own is.
constexpr auto kItemsName = runtime::checked_file_name("ITEMS.DAT");
constexpr auto kOneName = runtime::checked_file_name("ONE.DAT");
constexpr auto kTwoName = runtime::checked_file_name("TWO.DAT");
constexpr auto kOtherName = runtime::checked_file_name("OTHER.DAT");

// The form of a name made while the test runs.
using NameForm = runtime::FileNameForm<512>;
NameForm any_form_of(const std::string& name) {
  EXPECT_LT(name.size(), sizeof NameForm::rest);
  return runtime::file_name_form<sizeof NameForm::rest>(name.data(),
                                                        name.size());
}

// The same for a name that a test opens: one that open_input takes.
NameForm form_of(const std::string& name) {
  const NameForm form = any_form_of(name);
  EXPECT_EQ(form.refusal, 0) << name;
  return form;
}

sim::Machine machine_with_items(const std::string& bytes) {
  sim::Machine m = redirected_machine();
  m.files[kItemsPath].bytes = bytes;
  return m;
}

struct Reading {
  sim::Result result;
  std::vector<std::string> items;
  bool finished = false;  // the loop ended and the file was closed
  int16_t at_end_afterwards = 0;
};

// Reads the next item of file `number` into `slot`, as the caller file
// loader does, and gives its bytes. The slot is emptied again, so that the
// item holds no room in the text space afterwards.
std::string next_item(TextVariable& slot, int16_t number = 1) {
  read_item(number, &slot);
  std::string bytes = text_of(slot);
  slot = runtime::Literal("");
  return bytes;
}

// Reads the whole file the way the caller file loader does. The end test is
// asked twice before every item: it must never consume a byte.
Reading read_all(const sim::Machine& m, const std::string& name = "ITEMS.DAT") {
  Reading reading;
  reading.result = run_services(m, [&reading, &name] {
    open_input(form_of(name), 1);
    TextVariable item;
    while (at_end(1) == 0) {
      if (at_end(1) != 0) break;
      reading.items.push_back(next_item(item));
    }
    reading.at_end_afterwards = at_end(1);
    close_file(1);
    reading.finished = true;
  });
  return reading;
}

std::string repeated(std::size_t count, char byte) {
  return std::string(count, byte);
}

// ---- Items ----

struct ItemCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> items;
};

class ItemReading : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemReading, GivesTheItemsInFileOrder) {
  const ItemCase& c = GetParam();
  const Reading reading = read_all(machine_with_items(c.bytes));
  EXPECT_EQ(reading.result.stdout_bytes, "");
  EXPECT_TRUE(reading.finished);
  EXPECT_EQ(reading.at_end_afterwards, -1);
  ASSERT_EQ(reading.items.size(), c.items.size());
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    EXPECT_TRUE(same_bytes(reading.items[i], c.items[i])) << "item " << i;
  }
  EXPECT_TRUE(reading.result.open_handles.empty());
}

const ItemCase kItemCases[] = {
    ItemCase{"empty_file", "", {}},
    ItemCase{"ctrl_z_first",
             "\x1A"
             "A\r\n",
             {}},
    ItemCase{"comma_and_lines", "A,B\r\nD\r\n", {"A", "B", "D"}},
    ItemCase{"empty_line", "A\r\n\r\nB\r\n", {"A", "", "B"}},
    ItemCase{"line_feeds_only", "A\nB\n", {"AB"}},
    ItemCase{"carriage_returns_only", "A\rB\r", {"A", "B"}},
    ItemCase{"line_feed_then_carriage_return", "A\n\rB\r\n", {"AB"}},
    ItemCase{"line_feed_runs", "A\r\n\n\nB\r\n", {"A", "B"}},
    ItemCase{"leading_line_feeds", "\n\nA\r\n", {"A"}},
    // Line feeds after the last line end still begin an item, which the
    // end of the file leaves empty.
    ItemCase{"line_feeds_after_last_line", "A\r\n\n\n", {"A", ""}},
    ItemCase{"blanks_around", "  100  \r\n", {"100"}},
    ItemCase{"tabs_around", "\t100\t\r\n", {"100\t"}},
    ItemCase{"trailing_tab_between_blanks", "A \t \r\n", {"A \t"}},
    ItemCase{"blanks_between_items", "A, B ,C\r\n", {"A", "B", "C"}},
    ItemCase{"one_byte_then_blanks", "A   ,B  \r\nC \r\n", {"A", "B", "C"}},
    // Items that begin with a byte between the double quote and the comma
    // follow the rules of every other plain item.
    ItemCase{"first_byte_below_the_comma",
             "#1 ,'A B' \r\n+,*\r\n!  \r\n",
             {"#1", "'A B'", "+", "*", "!"}},
    ItemCase{"quoted_comma_and_blanks", "\" 1,2 \"\r\n", {" 1,2 "}},
    ItemCase{"quoted_then_plain", "\"AB\"DE\r\n", {"AB", "DE"}},
    ItemCase{"quote_inside_plain", "AB\"DE\r\n", {"AB\"DE"}},
    ItemCase{"quote_never_closed", "\"A,B\r\nC\r\n", {"A,B\r\nC\r\n"}},
    ItemCase{"quoted_empty", "\"\"\r\nB\r\n", {"", "B"}},
    ItemCase{"quoted_blanks_then_comma", "\"A\"  ,B\r\n", {"A", "B"}},
    ItemCase{"quoted_blanks_then_line_end", "\"A\"  \r\nB\r\n", {"A", "B"}},
    ItemCase{"quoted_at_end", "\"A\"", {"A"}},
    ItemCase{"tab_then_quote_in_plain", "\t\"A,B\" x\r\n", {"A", "B\" x"}},
    ItemCase{"comma_before_line_end", "A,\r\n", {"A", ""}},
    ItemCase{"empty_items_between_commas",
             "A,,B,,,C\r\n,\r\n,D",
             {"A", "", "B", "", "", "C", "", "", "", "D"}},
    ItemCase{"comma_at_end", "A,", {"A"}},
    ItemCase{"ctrl_z_after_item",
             "A\x1A"
             "B",
             {"A"}},
    ItemCase{"ctrl_z_after_line_end",
             "A\r\n\x1A"
             "B\r\n",
             {"A"}},
    ItemCase{"ctrl_z_inside_quotes",
             "\"A,B\x1A"
             "C\"\r\n",
             {"A,B"}},
    ItemCase{"line_end_at_end_adds_nothing", "A\r\nB\r\n", {"A", "B"}},
    ItemCase{"carriage_return_at_end", "A\r", {"A"}},
    ItemCase{"no_line_end_at_end", "A\r\nB", {"A", "B"}},
    ItemCase{"nul_in_plain_items",
             "A\0B,\0C\r\n1\0"
             "00\0\r\n"s,
             {"AB", "C", "100"}},
    ItemCase{"nul_in_quoted_item", "\"A\0,B\"\r\n"s, {"A,B"}},
    ItemCase{"bytes_kept_as_read",
             "sysop\r\n\xFF\x80\x01\r\n",
             {"sysop", "\xFF\x80\x01"}},
    ItemCase{"line_of_600_bytes",
             repeated(600, 'L') + "\r\nB\r\n",
             {repeated(600, 'L'), "B"}},
    // The read buffer holds 512 bytes: items, line ends, quotes and a
    // byte put back, each across its boundary.
    ItemCase{"line_end_fills_buffer",
             repeated(510, 'P') + "\r\nB\r\n",
             {repeated(510, 'P'), "B"}},
    ItemCase{"line_feed_in_next_buffer",
             repeated(511, 'P') + "\r\nB\r\n",
             {repeated(511, 'P'), "B"}},
    ItemCase{"item_fills_buffer",
             repeated(512, 'P') + "\r\nB",
             {repeated(512, 'P'), "B"}},
    ItemCase{"byte_put_back_across_buffers",
             "\"" + repeated(510, 'Q') + "\"DE\r\n",
             {repeated(510, 'Q'), "DE"}},
    ItemCase{"quoted_across_buffers",
             repeated(505, 'P') + "\r\n\"ABC,DEFGHIJ\"\r\n",
             {repeated(505, 'P'), "ABC,DEFGHIJ"}},
    ItemCase{"item_over_three_buffers",
             repeated(1300, 'A') + "\r\n",
             {repeated(1300, 'A')}},
    ItemCase{"file_of_exactly_one_buffer",
             repeated(510, 'X') + "\r\n",
             {repeated(510, 'X')}},
    ItemCase{"blanks_across_buffers", repeated(700, ' ') + "A\r\n", {"A"}},
};

INSTANTIATE_TEST_SUITE_P(ByteSequences, ItemReading,
                         testing::ValuesIn(kItemCases), named_cases::by_name);

TEST(ItemReadingEnd, OnlyBlanksLeftIsInputPastEndOfFile) {
  for (const std::string& bytes : {"A\r\n   "s, "   "s,
                                   "A\r\n  \x1A"
                                   "B"s}) {
    const Reading reading = read_all(machine_with_items(bytes));
    EXPECT_FALSE(reading.finished);
    EXPECT_EQ(reading.result.exit_code, 0);
    EXPECT_EQ(reported_message(reading.result), "Input past end of file")
        << reading.result.stdout_bytes;
    EXPECT_TRUE(reading.result.open_handles.empty());
  }
}

TEST(ItemReadingEnd, ReadingOnAfterTheEndIsInputPastEndOfFile) {
  int items_read = 0;
  const sim::Result r = run_services(machine_with_items("A\r\n"), [&] {
    open_input(kItemsName, 1);
    TextVariable item;
    read_item(1, &item);
    ++items_read;
    read_item(1, &item);
    ++items_read;
  });
  EXPECT_EQ(items_read, 1);
  EXPECT_EQ(reported_message(r), "Input past end of file");
  EXPECT_TRUE(r.open_handles.empty());
}

TEST(ItemLength, ItemsUpTo32766BytesComeBackWhole) {
  const std::string longest = repeated(32766, 'L');
  for (const std::string& bytes :
       {longest, longest + "\r\n", "\"" + longest + "\"\r\n"}) {
    const Reading reading = read_all(machine_with_items(bytes));
    EXPECT_TRUE(reading.finished) << reading.result.stdout_bytes;
    ASSERT_EQ(reading.items.size(), 1u);
    EXPECT_TRUE(same_bytes(reading.items[0], longest));
  }
}

TEST(ItemLength, LongerItemsAreIllegalFunctionCall) {
  const std::string too_long = repeated(32767, 'L');
  for (const std::string& bytes :
       {too_long + "\r\n", "\"" + too_long + "\"\r\n", repeated(40000, 'M')}) {
    const Reading reading = read_all(machine_with_items(bytes));
    EXPECT_FALSE(reading.finished);
    EXPECT_EQ(reading.result.exit_code, 0);
    EXPECT_EQ(reported_message(reading.result), "Illegal function call")
        << reading.result.stdout_bytes;
    EXPECT_TRUE(reading.result.open_handles.empty());
  }
}

TEST(ItemLength, ItemsBeyondTheRoomLeftAreOutOfStringSpace) {
  bool read = false;
  const sim::Result r =
      run_services(machine_with_items(repeated(10000, 'I') + "\r\n"), [&read] {
        runtime::TextVariable held;
        held = Temporary::make(30000);
        open_input(kItemsName, 1);
        TextVariable item;
        read_item(1, &item);
        read = true;
      });
  EXPECT_FALSE(read);
  EXPECT_EQ(reported_message(r), "Out of string space") << r.stdout_bytes;
  EXPECT_TRUE(r.open_handles.empty());
}

// Items are gathered in the free room of the text space. When that room is
// found only by compacting the space, the item still comes back whole and the
// text already held keeps its bytes.
TEST(ItemLength, ItemsThatNeedTheSpaceCompactedComeBackWhole) {
  const std::string item = repeated(20000, 'I');
  for (const std::string& bytes :
       {"  " + item + "  \r\n", "\"" + item + "\""}) {
    std::string read;
    std::string held_afterwards;
    const sim::Result r =
        run_services(machine_with_items(bytes), [&read, &held_afterwards] {
          runtime::TextVariable released;
          runtime::TextVariable held;
          released = Temporary::make(20000);
          held = runtime::Literal("HELD");
          released = runtime::Literal("");  // leaves a hole below `held`
          open_input(kItemsName, 1);
          TextVariable slot;
          read = next_item(slot);
          held_afterwards = text_of(held);
          close_file(1);
        });
    EXPECT_TRUE(r.stdout_bytes.empty()) << r.stdout_bytes;
    EXPECT_TRUE(same_bytes(read, item));
    EXPECT_EQ(held_afterwards, "HELD");
  }
}

TEST(ItemReadingFiles, TwoOpenFilesAreReadIndependently) {
  sim::Machine m = redirected_machine();
  m.files["C:\\ONE.DAT"].bytes = repeated(600, '1') + "\r\nB1\r\n";
  m.files["C:\\TWO.DAT"].bytes = "A2," + repeated(700, '2') + "\r\n";
  std::vector<std::string> items;
  const sim::Result r = run_services(m, [&] {
    open_input(kOneName, 1);
    open_input(kTwoName, 2);
    TextVariable item;
    items.push_back(next_item(item, 2));
    items.push_back(next_item(item, 1));
    items.push_back(next_item(item, 2));
    items.push_back(next_item(item, 1));
    items.push_back(at_end(1) == -1 && at_end(2) == -1 ? "both ended" : "");
    close_file(2);
    close_file(1);
  });
  EXPECT_EQ(r.stdout_bytes, "");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], "A2");
  EXPECT_TRUE(same_bytes(items[1], repeated(600, '1')));
  EXPECT_TRUE(same_bytes(items[2], repeated(700, '2')));
  EXPECT_EQ(items[3], "B1");
  EXPECT_EQ(items[4], "both ended");
  EXPECT_TRUE(r.open_handles.empty());
}

// ---- DOS reads ----

// The file is read in blocks: one DOS read of 512 bytes for each, and none
// after the block that holds a Ctrl-Z.
TEST(BlockReads, OneReadOf512BytesPerBlockAndNoneAfterCtrlZ) {
  struct Case {
    const char* name;
    std::size_t size;
    std::size_t ctrl_z_at;  // npos: none
    std::vector<uint16_t> got;
  };
  constexpr std::size_t kNone = std::string::npos;
  for (const Case& c : {
           Case{"empty", 0, kNone, {0}},
           Case{"one_block_exactly", 512, kNone, {512, 0}},
           Case{"three_blocks", 1300, kNone, {512, 512, 276, 0}},
           Case{"ctrl_z_first", 1300, 0, {512}},
           Case{"ctrl_z_last_in_block", 1300, 511, {512}},
           Case{"ctrl_z_in_second_block", 1300, 700, {512, 512}},
           Case{"ctrl_z_in_last_bytes", 1300, 1299, {512, 512, 276}},
       }) {
    std::string bytes;
    while (bytes.size() < c.size) bytes += "LINE\r\n";
    bytes.resize(c.size);
    if (c.ctrl_z_at != kNone) bytes[c.ctrl_z_at] = '\x1A';
    const Reading reading = read_all(machine_with_items(bytes));
    ASSERT_TRUE(reading.finished) << c.name << reading.result.stdout_bytes;
    EXPECT_EQ(reading.at_end_afterwards, -1) << c.name;
    std::vector<uint16_t> got;
    for (const sim::FileRead& read : reading.result.file_reads) {
      EXPECT_EQ(read.count, 512u) << c.name;
      got.push_back(read.got);
    }
    EXPECT_EQ(got, c.got) << c.name;
  }
}

// ---- How many files ----

// Four files may be open at once. A fifth open is "Out of memory" before
// DOS is asked to open anything, so that no handle is taken.
TEST(OpenFileLimit, AFifthOpenIsOutOfMemoryWithoutAskingDos) {
  sim::Machine m = redirected_machine();
  for (const char* name : {"ONE", "TWO", "THREE", "FOUR", "FIVE"}) {
    m.files["C:\\"s + name + ".DAT"].bytes = "A\r\n";
  }
  static constexpr auto kOne = runtime::checked_file_name("ONE.DAT");
  static constexpr auto kTwo = runtime::checked_file_name("TWO.DAT");
  static constexpr auto kThree = runtime::checked_file_name("THREE.DAT");
  static constexpr auto kFour = runtime::checked_file_name("FOUR.DAT");
  static constexpr auto kFive = runtime::checked_file_name("FIVE.DAT");
  bool went_on = false;
  const sim::Result r = run_services(m, [&went_on] {
    open_input(kOne, 1);
    open_input(kTwo, 2);
    open_input(kThree, 3);
    open_input(kFour, 4);
    open_input(kFive, 5);
    went_on = true;
  });
  EXPECT_FALSE(went_on);
  EXPECT_EQ(reported_message(r), "Out of memory") << r.stdout_bytes;
  EXPECT_EQ(r.opened_paths,
            (std::vector<std::string>{"C:\\ONE.DAT", "C:\\TWO.DAT",
                                      "C:\\THREE.DAT", "C:\\FOUR.DAT"}));
  EXPECT_TRUE(r.open_handles.empty());
}

// ---- Items read to the end without being kept ----

// Reads the file as the caller file loader does: the first `kept` items
// with read_item, every later one dropped in one read; with `held` bytes of
// text space taken by other texts first (a text holds at most 32,767).
Reading read_keeping(const sim::Machine& m, std::size_t kept,
                     uint32_t held = 0) {
  Reading reading;
  reading.result = run_services(m, [&reading, kept, held] {
    runtime::TextVariable held_texts[2];
    uint32_t left = held;
    for (runtime::TextVariable& text : held_texts) {
      const uint16_t length = static_cast<uint16_t>(std::min(left, 30000u));
      if (length != 0) text = Temporary::make(length);
      left -= length;
    }
    open_input(kItemsName, 1);
    TextVariable item;
    while (at_end(1) == 0) {
      if (reading.items.size() < kept) {
        reading.items.push_back(next_item(item));
      } else {
        read_item(1, runtime::kEveryItemLeft);
      }
    }
    reading.at_end_afterwards = at_end(1);
    close_file(1);
    reading.finished = true;
  });
  return reading;
}

// Skipping may change nothing but that no text is made: the run ends the
// same way (the report's place names the other call), after the same kept
// items.
void expect_skipping_changes_nothing(const sim::Machine& m) {
  const Reading read = read_all(m);
  for (const std::size_t kept : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE("items kept: " + std::to_string(kept));
    const Reading skipped = read_keeping(m, kept);
    EXPECT_EQ(skipped.finished, read.finished);
    EXPECT_EQ(skipped.result.exit_code, read.result.exit_code);
    EXPECT_EQ(reported_message(skipped.result), reported_message(read.result))
        << skipped.result.stdout_bytes;
    EXPECT_EQ(skipped.at_end_afterwards, read.at_end_afterwards);
    const std::size_t expected_kept = std::min(kept, read.items.size());
    ASSERT_EQ(skipped.items.size(), expected_kept);
    for (std::size_t i = 0; i < expected_kept; ++i) {
      EXPECT_TRUE(same_bytes(skipped.items[i], read.items[i])) << "item " << i;
    }
    EXPECT_TRUE(skipped.result.open_handles.empty());
  }
}

class ItemSkipping : public testing::TestWithParam<ItemCase> {};

TEST_P(ItemSkipping, EndsAsReadingEveryItemDoes) {
  expect_skipping_changes_nothing(machine_with_items(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(ByteSequences, ItemSkipping,
                         testing::ValuesIn(kItemCases), named_cases::by_name);

// Sequences whose reading ends the run, or would with a rule left out: the
// quotes decide whether the blanks at the end are an item of their own.
const ItemCase kEndingCases[] = {
    ItemCase{"blanks_after_the_last_item", "A\r\nB\r\n   ", {}},
    ItemCase{"blanks_after_a_comma", "A\r\nB,   ", {}},
    ItemCase{"blanks_after_a_closing_quote", "A\r\n\"B\"\r\n   ", {}},
    ItemCase{"blanks_inside_an_open_quote", "A\r\n\"B\r\n   ", {}},
    ItemCase{"blanks_after_a_line_feed", "A\r\nB\n   ", {}},
    // The carriage return is the last byte of the first 512-byte read: its
    // line feed, in the next read, goes with it.
    ItemCase{"blanks_after_a_line_end_split_between_reads",
             repeated(100, 'A') + "\r\n" + repeated(409, 'B') + "\r\n   ",
             {}},
    ItemCase{"blanks_after_ctrl_z",
             "A\r\nB\r\n\x1A"
             "   ",
             {}},
    ItemCase{"ctrl_z_inside_an_open_quote",
             "A\r\n\"B\x1A"
             "\"   ",
             {}},
    ItemCase{"longest_item_after_one", "A\r\n" + repeated(32766, 'L'), {}},
    ItemCase{"longest_quoted_item_after_one",
             "A\r\n\"" + repeated(32766, 'Q') + "\"\r\n",
             {}},
    ItemCase{"longest_item_with_nul_bytes",
             "A\r\n" + repeated(16383, 'L') + repeated(600, '\0') +
                 repeated(16383, 'L') + "\r\n",
             {}},
    ItemCase{
        "item_one_byte_too_long", "A\r\n" + repeated(32767, 'L') + "\r\n", {}},
    ItemCase{"quoted_item_one_byte_too_long",
             "A\r\n\"" + repeated(32767, 'Q') + "\"\r\n",
             {}},
    ItemCase{
        "item_too_long_across_line_feeds",
        "A\r\n" + repeated(20000, 'L') + "\n\n" + repeated(20000, 'L') + "\r\n",
        {}}};
INSTANTIATE_TEST_SUITE_P(Endings, ItemSkipping, testing::ValuesIn(kEndingCases),
                         named_cases::by_name);

// A port may read more than one block at once (pc::file_read_block): then
// the bytes of items and their ends fall elsewhere in the buffer and across
// other reads, and every sequence must still give the same items and end
// the same way, whether its items are kept or dropped.
class LargerReads : public testing::TestWithParam<ItemCase> {};

TEST_P(LargerReads, ChangeNothing) {
  const sim::Machine in_blocks = machine_with_items(GetParam().bytes);
  const Reading read = read_all(in_blocks);
  for (const uint16_t block : {uint16_t{700}, uint16_t{32768}}) {
    SCOPED_TRACE("reads of " + std::to_string(block));
    sim::Machine m = in_blocks;
    m.file_read_block = block;
    const Reading larger = read_all(m);
    EXPECT_EQ(reported_message(larger.result), reported_message(read.result));
    ASSERT_EQ(larger.items.size(), read.items.size());
    for (std::size_t i = 0; i < read.items.size(); ++i) {
      EXPECT_TRUE(same_bytes(larger.items[i], read.items[i])) << "item " << i;
    }
    // The DOS program's reader reads 512 bytes all the same.
    for (const sim::FileRead& r : larger.result.file_reads) {
      EXPECT_EQ(r.count, std::min(block, runtime::reader_config::kBufferSize));
    }
    expect_skipping_changes_nothing(m);
  }
}

INSTANTIATE_TEST_SUITE_P(ByteSequences, LargerReads,
                         testing::ValuesIn(kItemCases), named_cases::by_name);
INSTANTIATE_TEST_SUITE_P(Endings, LargerReads, testing::ValuesIn(kEndingCases),
                         named_cases::by_name);

TEST(ItemSkippingFailures, ReadFailuresEndTheRunAsWhenReadingEveryItem) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += "LINE" + std::to_string(i) + "\r\n";
  for (const std::size_t fails_at : {std::size_t{0}, std::size_t{600}}) {
    sim::Machine m = machine_with_items(bytes);
    m.files[kItemsPath].read_fails_at = fails_at;
    m.files[kItemsPath].read.dos_error = 5;
    m.files[kItemsPath].read.extended_error = 0x20;
    SCOPED_TRACE("fails at " + std::to_string(fails_at));
    expect_skipping_changes_nothing(m);
    EXPECT_EQ(reported_message(read_keeping(m, 0).result), "Permission denied");
  }
}

// The item that no longer fits beside a text already held: found by reading
// every item, then skipping must strike at exactly the same length, also
// when the whole item lies in one read.
TEST(ItemSkippingFailures, OutOfStringSpaceAtTheSameLengthAsWhenReading) {
  for (const uint16_t block : {uint16_t{512}, uint16_t{32768}}) {
    SCOPED_TRACE("reads of " + std::to_string(block));
    auto file_with_second_item = [block](uint16_t length) {
      sim::Machine m =
          machine_with_items("A\r\n" + repeated(length, 'I') + "\r\n");
      m.file_read_block = block;
      return m;
    };
    auto reading_fits = [&](uint16_t length, std::size_t kept) {
      const Reading reading =
          read_keeping(file_with_second_item(length), kept, 30000);
      if (reading.result.stdout_bytes.empty()) return true;
      EXPECT_EQ(reported_message(reading.result), "Out of string space");
      return false;
    };
    constexpr std::size_t kEveryItem = 2;
    uint16_t fits = 1;
    uint16_t does_not_fit = 10000;
    ASSERT_TRUE(reading_fits(fits, kEveryItem));
    ASSERT_FALSE(reading_fits(does_not_fit, kEveryItem));
    while (does_not_fit - fits > 1) {
      const uint16_t middle = static_cast<uint16_t>((fits + does_not_fit) / 2);
      (reading_fits(middle, kEveryItem) ? fits : does_not_fit) = middle;
    }
    for (const std::size_t kept : {std::size_t{0}, std::size_t{1}}) {
      SCOPED_TRACE("items kept: " + std::to_string(kept));
      EXPECT_TRUE(reading_fits(fits, kept)) << fits;
      EXPECT_FALSE(reading_fits(does_not_fit, kept)) << does_not_fit;
    }
  }
}

// Files of many items of every kind, most of them plain and passed many at
// once when they are not kept: read in reads of any size, with the text
// space nearly full or not, dropping the items must end each file as
// reading every one of them does, and at the same byte when it fails.
TEST(ItemSkippingFailures, ManyItemsEndAsWhenReadingEveryItem) {
  static const std::string kPieces[] = {",",   "\r", "\r\n", "\r\n", "\r\n",
                                        ",",   "\"", "\x1A", "\n",   "\n\r",
                                        "\0"s, "\t", "  ",   " ,",   "\r\n   "};
  std::mt19937 random(25);
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> rare(0, 15);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Items of up to a few hundred bytes; the stopping pieces are rarer.
    const unsigned gap = 2 + random() % 300;
    std::string bytes;
    const size_t size = 600 + random() % 5000;
    while (bytes.size() < size) {
      if (random() % gap != 0) {
        bytes += static_cast<char>('A' + bytes.size() % 26);
        continue;
      }
      size_t n = piece(random);
      if (n >= 6 && n <= 9 && rare(random) != 0) n = 2;
      // Ctrl-Z ends the file.
      if (n == 7 && rare(random) != 0) n = 0;
      bytes += kPieces[n];
    }
    if (round % 3 == 0) bytes += "   ";  // blanks at the end
    sim::Machine m = machine_with_items(bytes);
    m.file_read_block = static_cast<uint16_t>(512 + random() % (32768 - 511));
    // With texts held, the items longer than the room left fail.
    const uint32_t held = round % 2 == 0 ? 0 : 35000 + random() % 900;
    const Reading read = read_keeping(m, SIZE_MAX, held);
    const Reading skipped = read_keeping(m, 0, held);
    EXPECT_EQ(skipped.finished, read.finished);
    EXPECT_EQ(reported_message(skipped.result), reported_message(read.result))
        << read.result.stdout_bytes << skipped.result.stdout_bytes;
    EXPECT_EQ(skipped.result.file_reads.size(), read.result.file_reads.size());
    EXPECT_EQ(skipped.at_end_afterwards, read.at_end_afterwards);
  }
}

// ---- Closing ----

TEST(Closing, NothingOpenIsPassedOver) {
  const sim::Result r = run_services(redirected_machine(), [] {
    runtime::close_all();
    close_file(1);
    close_file(255);
    close_file(0);
    runtime::close_all();
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_bytes, "");
}

TEST(Closing, CloseAllFreesEveryFileNumber) {
  sim::Machine m = machine_with_items("A\r\n");
  m.files["C:\\OTHER.DAT"].bytes = "B\r\n";
  std::string item;
  const sim::Result r = run_services(m, [&item] {
    open_input(kItemsName, 1);
    open_input(kOtherName, 2);
    runtime::close_all();
    open_input(kOtherName, 1);  // not "File already open"
    TextVariable slot;
    item = next_item(slot);
    close_file(1);
  });
  EXPECT_EQ(r.stdout_bytes, "");
  EXPECT_EQ(item, "B");
  EXPECT_TRUE(r.open_handles.empty());
}

// ---- Failures of the services themselves ----

struct ErrorCase {
  const char* name;
  std::function<void(sim::Machine&)> setup;
  std::function<void()> body;
  const char* message;
  bool opens_nothing;  // the failure comes before DOS is asked to open
};

class ServiceErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ServiceErrors, EndTheRunWithTheirReport) {
  const ErrorCase& c = GetParam();
  sim::Machine m = machine_with_items("A\r\n");
  if (c.setup) c.setup(m);
  bool went_on = false;
  const sim::Result r = run_services(m, [&] {
    c.body();
    went_on = true;
  });
  EXPECT_FALSE(went_on);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(reported_message(r), c.message) << r.stdout_bytes;
  EXPECT_TRUE(r.open_handles.empty());
  if (c.opens_nothing) {
    EXPECT_EQ(r.opened_paths.size(), 0u);
  }
}

std::function<void()> opening(std::string name, int16_t number = 1) {
  return [name, number] { open_input(form_of(name), number); };
}

// Four files open (named from the root, whatever the current directory),
// then `name` as a fifth, for which no slot is left.
std::function<void()> opening_fifth(std::string name) {
  return [name] {
    for (int16_t number = 1; number <= 4; ++number) {
      open_input(form_of("\\ITEMS.DAT"), number);
    }
    open_input(form_of(name), 5);
  };
}

void on_drive_d(sim::Machine& m) { m.current_drive = 3; }

void with_deep_directory(sim::Machine& m) {
  m.directories[3] = repeated(63, 'D');
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ServiceErrors,
    testing::Values(
        ErrorCase{"end_test_of_unopened_number", nullptr,
                  [] { (void)at_end(1); }, "Bad file name or number", true},
        ErrorCase{"read_of_unopened_number", nullptr,
                  [] { read_item(1, runtime::kEveryItemLeft); },
                  "Bad file name or number", true},
        ErrorCase{"read_of_other_number", nullptr,
                  [] {
                    open_input(kItemsName, 1);
                    read_item(2, runtime::kEveryItemLeft);
                  },
                  "Bad file name or number", false},
        // Number 0 names no file, also while slots are free.
        ErrorCase{"end_test_of_number_0", nullptr,
                  [] {
                    open_input(kItemsName, 1);
                    (void)at_end(0);
                  },
                  "Bad file name or number", false},
        ErrorCase{"read_of_number_0", nullptr,
                  [] {
                    open_input(kItemsName, 1);
                    TextVariable slot;
                    read_item(0, &slot);
                  },
                  "Bad file name or number", false},
        ErrorCase{"read_after_close", nullptr,
                  [] {
                    open_input(kItemsName, 1);
                    close_file(1);
                    read_item(1, runtime::kEveryItemLeft);
                  },
                  "Bad file name or number", false},
        ErrorCase{"number_already_open", nullptr,
                  [] {
                    open_input(kItemsName, 1);
                    open_input(kItemsName, 1);
                  },
                  "File already open", false},
        ErrorCase{"number_0", nullptr, opening("ITEMS.DAT", 0),
                  "Bad file name or number", true},
        ErrorCase{"number_256", nullptr, opening("ITEMS.DAT", 256),
                  "Bad file name or number", true},
        ErrorCase{"number_negative", nullptr, opening("ITEMS.DAT", -1),
                  "Bad file name or number", true},
        // C:\ + 63 bytes of directory + \ + 63 bytes of name: 130.
        ErrorCase{"path_of_130_characters", with_deep_directory,
                  opening(repeated(63, 'N')), "Bad file name", true},
        ErrorCase{"current_drive_without_directory", on_drive_d,
                  opening("ITEMS.DAT"), "Device unavailable", true},
        ErrorCase{"named_drive_without_directory", nullptr,
                  opening("E:ITEMS.DAT"), "Device unavailable", true},
        // A path that cannot be made is reported before the missing slot.
        ErrorCase{"fifth_open_of_a_path_too_long", with_deep_directory,
                  opening_fifth(repeated(63, 'N')), "Bad file name", false},
        ErrorCase{"fifth_open_on_a_drive_without_directory", nullptr,
                  opening_fifth("E:ITEMS.DAT"), "Device unavailable", false},
        ErrorCase{"fifth_open_of_a_good_path", nullptr,
                  opening_fifth("ITEMS.DAT"), "Out of memory", false}),
    named_cases::by_name);

// ---- Names ----

// The rules of a name's own form, and the run-time error that open_input
// raises for a name that breaks them. A name fixed in the program goes
// through them when it is compiled (checked_file_name), and a refused one
// stops the build (file_name_compile_check.cpp).
static_assert(runtime::checked_file_name("USERINFO.DAT").refusal == 0);
static_assert(runtime::file_name_form<8>("A+B.DAT", 7).refusal ==
              runtime::error::kBadFileName);
static_assert(runtime::file_name_form<8>("LPT1:", 5).refusal ==
              runtime::error::kDeviceUnavailable);

struct NameCase {
  const char* name;
  std::string file_name;
  uint16_t refusal;  // 0: taken
};
class NameRules : public testing::TestWithParam<NameCase> {};

TEST_P(NameRules, DecideWhatOpenInputRefuses) {
  const NameCase& c = GetParam();
  EXPECT_EQ(any_form_of(c.file_name).refusal, c.refusal) << c.file_name;
}

constexpr uint16_t kTaken = 0;
constexpr uint16_t kBadName = runtime::error::kBadFileName;
constexpr uint16_t kNoDevice = runtime::error::kDeviceUnavailable;

INSTANTIATE_TEST_SUITE_P(
    Names, NameRules,
    testing::Values(
        NameCase{"plain", "USERINFO.DAT", kTaken},
        NameCase{"drive_and_path", "c:\\wc/node1\\..\\x.dat", kTaken},
        NameCase{"empty_name", "", runtime::error::kBadFileNameOrNumber},
        NameCase{"asterisk", "*.DAT", kBadName},
        NameCase{"question_mark", "ITEM?.DAT", kBadName},
        NameCase{"control_character", "IT\x01MS.DAT", kBadName},
        NameCase{"tab", "IT\tEMS.DAT", kBadName},
        NameCase{"double_quote", "\"ITEMS", kBadName},
        NameCase{"plus", "A+B.DAT", kBadName},
        NameCase{"comma", "A,B.DAT", kBadName},
        NameCase{"semicolon", "A;B.DAT", kBadName},
        NameCase{"less_than", "A<B.DAT", kBadName},
        NameCase{"equals", "A=B.DAT", kBadName},
        NameCase{"greater_than", "A>B.DAT", kBadName},
        NameCase{"left_bracket", "A[B.DAT", kBadName},
        NameCase{"right_bracket", "A]B.DAT", kBadName},
        NameCase{"vertical_bar", "A|B.DAT", kBadName},
        NameCase{"colon_after_drive", "C:ITEMS:DAT", kBadName},
        NameCase{"colon_not_after_letter", "1:ITEMS.DAT", kBadName},
        NameCase{"colon_later", "ITEMS.DAT:", kBadName},
        NameCase{"device_kybd", "KYBD:", kNoDevice},
        NameCase{"device_com1_lower_case", "com1:", kNoDevice},
        NameCase{"device_lpt3_with_name", "Lpt3:X", kNoDevice},
        NameCase{"device_pipe", "PIPE:", kNoDevice},
        NameCase{"device_name_without_colon", "KYBD", kTaken},
        NameCase{"other_device_with_colon", "COM3:X", kBadName}),
    named_cases::by_name);

// ---- Paths ----

struct PathCase {
  const char* name;
  uint8_t current_drive;  // 0 for A:
  std::map<uint8_t, std::string> directories;
  std::string file_name;
  std::string opened_path;
};

class PathBuilding : public testing::TestWithParam<PathCase> {};

TEST_P(PathBuilding, OpensTheFullPath) {
  const PathCase& c = GetParam();
  sim::Machine m = redirected_machine();
  m.current_drive = c.current_drive;
  m.directories = c.directories;
  m.files[c.opened_path].bytes = "FOUND\r\n";
  const Reading reading = read_all(m, c.file_name);
  EXPECT_EQ(reading.result.stdout_bytes, "");
  EXPECT_EQ(reading.result.opened_paths,
            std::vector<std::string>{c.opened_path});
  EXPECT_EQ(reading.items, std::vector<std::string>{"FOUND"});
}

const std::map<uint8_t, std::string> kNode1 = {{3, "NODE1"}};
const std::map<uint8_t, std::string> kDeep = {{3, "WC\\NODES\\NODE1"}};

INSTANTIATE_TEST_SUITE_P(
    Names, PathBuilding,
    testing::Values(
        PathCase{"root", 2, {{3, ""}}, "USERINFO.DAT", "C:\\USERINFO.DAT"},
        PathCase{"current_directory", 2, kNode1, "USERINFO.DAT",
                 "C:\\NODE1\\USERINFO.DAT"},
        PathCase{"lower_case_raised",
                 2,
                 {{3, "node1"}},
                 "userinfo.dat",
                 "C:\\NODE1\\USERINFO.DAT"},
        PathCase{
            "drive_letter", 2, {{1, ""}, {3, "NODE1"}}, "a:x.dat", "A:\\X.DAT"},
        PathCase{"drive_letter_with_its_directory",
                 2,
                 {{1, "DATA"}, {3, "NODE1"}},
                 "A:X.DAT",
                 "A:\\DATA\\X.DAT"},
        PathCase{"other_current_drive",
                 3,
                 {{3, "NODE1"}, {4, "WC"}},
                 "X",
                 "D:\\WC\\X"},
        PathCase{
            "root_of_drive_without_directory", 2, {{3, ""}}, "e:\\x", "E:\\X"},
        PathCase{"parent", 2, kNode1, "..\\X", "C:\\X"},
        PathCase{"dot", 2, kNode1, ".\\X", "C:\\NODE1\\X"},
        PathCase{"parent_past_root", 2, kNode1, "..\\..\\..\\X", "C:\\X"},
        PathCase{"parent_inside_name", 2, kDeep, "SUB\\..\\..\\X",
                 "C:\\WC\\NODES\\X"},
        PathCase{"backslash_starts_at_root", 2, kDeep, "\\BBS\\X",
                 "C:\\BBS\\X"},
        PathCase{"parent_of_the_root", 2, kDeep, "\\..\\X", "C:\\X"},
        PathCase{"slashes", 2, kNode1, "/bbs/x", "C:\\BBS\\X"},
        PathCase{"slash_inside", 2, kNode1, "sub/x.dat",
                 "C:\\NODE1\\SUB\\X.DAT"},
        PathCase{"path_of_129_characters",
                 2,
                 {{3, std::string(63, 'D')}},
                 std::string(62, 'N'),
                 "C:\\" + std::string(63, 'D') + "\\" + std::string(62, 'N')},
        PathCase{"long_name_resolving_short", 2, kNode1,
                 [] {
                   std::string name;
                   for (int i = 0; i < 40; ++i) name += "SUB\\..\\";
                   return name + "X";
                 }(),
                 "C:\\NODE1\\X"}),
    named_cases::by_name);

// ---- Refusals by DOS ----

struct DosFailureCase {
  const char* name;
  pc::DosVersion dos_version;
  uint16_t dos_error;
  uint16_t extended_error;  // the simulated PC refuses to be asked for it
                            // under DOS 2
  const char* message;
};

class OpenRefused : public testing::TestWithParam<DosFailureCase> {};

TEST_P(OpenRefused, RaisesItsRunTimeError) {
  const DosFailureCase& c = GetParam();
  sim::Machine m = machine_with_items("A\r\n");
  m.dos_version = c.dos_version;
  m.files[kItemsPath].open.dos_error = c.dos_error;
  m.files[kItemsPath].open.extended_error = c.extended_error;
  const Reading reading = read_all(m);
  EXPECT_FALSE(reading.finished);
  EXPECT_EQ(reading.result.exit_code, 0);
  EXPECT_EQ(reported_message(reading.result), c.message)
      << reading.result.stdout_bytes;
  EXPECT_TRUE(reading.result.open_handles.empty());
  EXPECT_EQ(reading.result.opened_paths, std::vector<std::string>{kItemsPath});
}

INSTANTIATE_TEST_SUITE_P(
    DosErrors, OpenRefused,
    testing::Values(
        DosFailureCase{"file_not_found", {6, 22}, 2, 0, "File not found"},
        DosFailureCase{"path_not_found", {6, 22}, 3, 0, "Path not found"},
        DosFailureCase{"no_handle_left", {6, 22}, 4, 0, "File not found"},
        DosFailureCase{"invalid_access", {6, 22}, 0x0C, 0, "File not found"},
        DosFailureCase{
            "sharing_violation", {6, 22}, 5, 0x20, "Permission denied"},
        DosFailureCase{
            "lock_violation_dos_3", {3, 30}, 5, 0x21, "Permission denied"},
        DosFailureCase{
            "access_denied", {6, 22}, 5, 0x05, "Path/File access error"},
        DosFailureCase{"access_denied_no_extended",
                       {5, 0},
                       5,
                       0,
                       "Path/File access error"},
        DosFailureCase{
            "access_denied_dos_2", {2, 11}, 5, 0x20, "Path/File access error"},
        DosFailureCase{
            "path_not_found_dos_2", {2, 10}, 3, 0, "Path not found"}),
    named_cases::by_name);

TEST(OpenRefusedMissing, FileAbsentFromTheCurrentDirectoryIsFileNotFound) {
  sim::Machine m = machine_with_items("A\r\n");
  m.directories[3] = "NODE1";  // ITEMS.DAT is in C:\, not here
  const Reading reading = read_all(m);
  EXPECT_EQ(reported_message(reading.result), "File not found");
  EXPECT_EQ(reading.result.opened_paths,
            std::vector<std::string>{"C:\\NODE1\\ITEMS.DAT"});
}

class ReadFails : public testing::TestWithParam<DosFailureCase> {};

TEST_P(ReadFails, RaisesItsRunTimeError) {
  const DosFailureCase& c = GetParam();
  for (const std::size_t fails_at : {std::size_t{0}, std::size_t{600}}) {
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += "LINE" + std::to_string(i) + "\r\n";
    sim::Machine m = machine_with_items(bytes);
    m.dos_version = c.dos_version;
    m.files[kItemsPath].read_fails_at = fails_at;
    m.files[kItemsPath].read.dos_error = c.dos_error;
    m.files[kItemsPath].read.extended_error = c.extended_error;
    const Reading reading = read_all(m);
    EXPECT_FALSE(reading.finished);
    EXPECT_EQ(reading.result.exit_code, 0);
    EXPECT_EQ(reported_message(reading.result), c.message)
        << reading.result.stdout_bytes;
    EXPECT_TRUE(reading.result.open_handles.empty());
    // The first buffer's items came through before a later read failed.
    if (fails_at == 0) {
      EXPECT_TRUE(reading.items.empty());
    } else {
      ASSERT_GE(reading.items.size(), 2u);
      EXPECT_EQ(reading.items[0], "LINE0");
      EXPECT_EQ(reading.items.back(),
                "LINE" + std::to_string(reading.items.size() - 1));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    DosErrors, ReadFails,
    testing::Values(
        DosFailureCase{
            "sharing_violation", {6, 22}, 5, 0x20, "Permission denied"},
        DosFailureCase{
            "lock_violation", {3, 10}, 0x21, 0x21, "Permission denied"},
        DosFailureCase{
            "access_denied", {6, 22}, 5, 0x05, "Path/File access error"},
        DosFailureCase{
            "invalid_handle", {6, 22}, 6, 0x06, "Path/File access error"},
        DosFailureCase{"dos_2", {2, 11}, 5, 0x20, "Path/File access error"}),
    named_cases::by_name);

class CloseFails : public testing::TestWithParam<DosFailureCase> {};

TEST_P(CloseFails, RaisesItsRunTimeErrorWithTheHandleReleased) {
  const DosFailureCase& c = GetParam();
  sim::Machine m = machine_with_items("A\r\n");
  m.dos_version = c.dos_version;
  m.files[kItemsPath].close.dos_error = c.dos_error;
  m.files[kItemsPath].close.extended_error = c.extended_error;
  const Reading reading = read_all(m);
  EXPECT_FALSE(reading.finished);
  EXPECT_EQ(reading.items, std::vector<std::string>{"A"});
  EXPECT_EQ(reading.result.exit_code, 0);
  EXPECT_EQ(reported_message(reading.result), c.message)
      << reading.result.stdout_bytes;
  EXPECT_TRUE(reading.result.open_handles.empty());
  // The file was released before the close, so the end of the run does not
  // ask DOS to close it again.
  EXPECT_EQ(reading.result.close_calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    DosErrors, CloseFails,
    testing::Values(
        DosFailureCase{
            "invalid_handle", {6, 22}, 6, 0, "Path/File access error"},
        DosFailureCase{
            "sharing_violation", {6, 22}, 5, 0x20, "Permission denied"},
        DosFailureCase{"dos_2", {2, 11}, 5, 0x20, "Path/File access error"}),
    named_cases::by_name);

// A file left open is closed by the end of the run; when that close fails,
// the one report still ends the run.
TEST(CloseFailsAtTheEnd, IsReportedOnce) {
  sim::Machine m = machine_with_items("A\r\n");
  m.files[kItemsPath].close.dos_error = 6;
  const sim::Result r = run_services(m, [] { open_input(kItemsName, 1); });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(reported_message(r), "Path/File access error") << r.stdout_bytes;
  EXPECT_TRUE(r.open_handles.empty());
  EXPECT_EQ(r.close_calls.size(), 1u);
}

}  // namespace
