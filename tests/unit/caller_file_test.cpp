// Loading USERINFO.DAT in whole runs: which item lands in slot 12, how the
// item rules move it, files of any length, and a bad end of file.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/expected_report_line.h"
#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"
#include "tests/unit/screen_expectations.h"
#include "tests/unit/service_run.h"

namespace {

using named_cases::PrintTo;

constexpr char kMatch[] = "Security Levels Match";
constexpr char kNoMatch[] = "Security Levels Do Not Match";

using unit::padded;

// Lines "L1" to "L<count>", with some replaced, each ended by `line_end`.
std::string numbered_lines(int count, const std::map<int, std::string>& lines,
                           const std::string& line_end = "\r\n") {
  std::string bytes;
  for (int n = 1; n <= count; ++n) {
    const auto replaced = lines.find(n);
    bytes +=
        replaced != lines.end() ? replaced->second : "L" + std::to_string(n);
    bytes += line_end;
  }
  return bytes;
}

struct CallerCase {
  const char* name;
  std::string bytes;
  std::string tail;
  int exit_code;
};

class CallerFile : public testing::TestWithParam<CallerCase> {};

TEST_P(CallerFile, SlotTwelveDecidesTheVerdict) {
  const CallerCase& c = GetParam();
  const sim::Result r =
      sim::run(sim::machine_with_caller_file(c.bytes, c.tail));
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.row_text(5), padded(c.exit_code == 1 ? kMatch : kNoMatch));
  EXPECT_EQ(r.row_text(6), padded(""));
  EXPECT_TRUE(r.open_handles.empty());
  // Opened once, for reading (the simulated PC has no other way), and from
  // the current directory only.
  EXPECT_EQ(r.opened_paths, std::vector<std::string>{"C:\\USERINFO.DAT"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, CallerFile,
    testing::Values(
        CallerCase{"empty_file", "", " 100", 255},
        CallerCase{"eleven_lines", numbered_lines(11, {}), " L11", 255},
        CallerCase{"eleven_lines_of_the_level",
                   sim::crlf_lines(std::vector<std::string>(11, "100")), " 100",
                   255},
        CallerCase{"twenty_lines_slot_12", numbered_lines(20, {}), " L12", 1},
        CallerCase{"twenty_lines_not_slot_11", numbered_lines(20, {}), " L11",
                   255},
        CallerCase{"twenty_lines_not_slot_13", numbered_lines(20, {}), " L13",
                   255},
        CallerCase{"twelve_lines_last_without_line_end",
                   numbered_lines(11, {}) + "100", " 100", 1},
        CallerCase{"carriage_returns_only", numbered_lines(20, {}, "\r"),
                   " L12", 1},
        CallerCase{"town_comma_state_shifts",
                   numbered_lines(20, {{3, "TOWN, ST"}}), " L11", 1},
        CallerCase{"town_comma_state_line_12_is_slot_13",
                   numbered_lines(20, {{3, "TOWN, ST"}}), " L12", 255},
        CallerCase{"level_between_blanks",
                   numbered_lines(20, {{12, "  100  "}}), " 100", 1},
        CallerCase{"level_after_tab", numbered_lines(20, {{12, "\t100"}}),
                   " 100", 1},
        CallerCase{"level_with_trailing_tab",
                   numbered_lines(20, {{12, "100\t"}}), " 100", 255},
        CallerCase{"level_in_quotes", numbered_lines(20, {{12, "\"100\""}}),
                   " 100", 1},
        CallerCase{"level_before_comma", numbered_lines(20, {{12, "100,200"}}),
                   " 100", 1},
        CallerCase{"level_case_kept", numbered_lines(20, {{12, "sysop"}}),
                   " sysop", 255},
        CallerCase{"tail_raised_to_level", numbered_lines(20, {{12, "SYSOP"}}),
                   " sysop", 1},
        CallerCase{"tail_with_trailing_blank",
                   numbered_lines(20, {{12, "100"}}), " 100 ", 255},
        CallerCase{"line_feeds_only", numbered_lines(20, {{12, "100"}}, "\n"),
                   " 100", 255},
        CallerCase{"ctrl_z_after_last_line_end",
                   numbered_lines(12, {{12, "100"}}) + "\x1A", " 100", 1},
        CallerCase{"nothing_read_after_ctrl_z",
                   numbered_lines(11, {}) + "\x1A" + "100\r\n", " 100", 255},
        CallerCase{"empty_line_counts",
                   numbered_lines(20, {{5, ""}, {12, "100"}, {13, "200"}}),
                   " 100", 1},
        CallerCase{"empty_line_counts_not_slot_13",
                   numbered_lines(20, {{5, ""}, {12, "100"}, {13, "200"}}),
                   " 200", 255}),
    named_cases::by_name);

TEST(CallerFileDirectory, IsReadFromTheCurrentDirectoryOnly) {
  const std::string bytes = numbered_lines(20, {{12, "100"}});
  sim::Machine in_node = sim::machine_with_caller_file("", " 100");
  in_node.files.clear();
  in_node.directories[3] = "NODE1";
  in_node.files["C:\\NODE1\\USERINFO.DAT"].bytes = bytes;
  const sim::Result found = sim::run(in_node);
  EXPECT_EQ(found.exit_code, 1);
  EXPECT_EQ(found.opened_paths,
            std::vector<std::string>{"C:\\NODE1\\USERINFO.DAT"});

  sim::Machine in_root_only = sim::machine_with_caller_file(bytes, " 100");
  in_root_only.directories[3] = "NODE1";
  const sim::Result missing = sim::run(in_root_only);
  EXPECT_EQ(missing.exit_code, 0);
  EXPECT_EQ(missing.opened_paths,
            std::vector<std::string>{"C:\\NODE1\\USERINFO.DAT"});
  EXPECT_EQ(expected::message_on_row(missing.row_text(6)), "File not found")
      << missing.row_text(6);
}

// Items past slot 20 are read and dropped. The text space is fixed, so a
// dropped item that kept its bytes would soon end the run with "Out of string
// space"; a slot counter that wrapped would put a late item in slot 12.
TEST(CallerFileLength, ManyMoreItemsThanSlotsStillMatchOnItemTwelve) {
  constexpr int kItems = 100000;
  std::string bytes;
  bytes.reserve(kItems * 36);
  for (int n = 1; n <= kItems; ++n) {
    if (n == 12) {
      bytes += "100";
    } else if (n == 12 + 65536 || n == 12 + 32768) {
      bytes += "999";
    } else {
      bytes += "ITEM NUMBER " + std::to_string(n) + " OF THE CALLER FILE";
    }
    bytes += "\r\n";
  }
  ASSERT_GT(bytes.size(), 3'000'000u);

  const sim::Result match =
      sim::run(sim::machine_with_caller_file(bytes, " 100"));
  EXPECT_EQ(match.exit_code, 1);
  EXPECT_EQ(match.row_text(5), padded(kMatch));
  EXPECT_EQ(match.row_text(6), padded(""));
  EXPECT_TRUE(match.open_handles.empty());

  const sim::Result late =
      sim::run(sim::machine_with_caller_file(bytes, " 999"));
  EXPECT_EQ(late.exit_code, 255);
  EXPECT_EQ(late.row_text(5), padded(kNoMatch));
}

// ---- Items past the twentieth ----

// They have no slot and no text is made of them, but every rule of reading
// still holds for them: the quotes, Ctrl-Z, the end of the file and the
// limits of an item.
struct LateItemsCase {
  const char* name;
  std::string after_twenty;  // bytes after twenty lines, level 100 in 12
  const char* message;       // of the report, or nullptr for the verdict
};

class LateItems : public testing::TestWithParam<LateItemsCase> {};

TEST_P(LateItems, FollowEveryRuleOfReading) {
  const LateItemsCase& c = GetParam();
  const sim::Result r = sim::run(sim::machine_with_caller_file(
      numbered_lines(20, {{12, "100"}}) + c.after_twenty, " 100"));
  EXPECT_TRUE(r.open_handles.empty());
  if (c.message == nullptr) {
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.row_text(5), padded(kMatch));
    return;
  }
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.row_text(5), padded(""));
  EXPECT_EQ(expected::message_on_row(r.row_text(6)), c.message)
      << r.row_text(6);
}

std::string letters(std::size_t count) { return std::string(count, 'L'); }

INSTANTIATE_TEST_SUITE_P(
    Files, LateItems,
    testing::Values(
        LateItemsCase{"more_lines", numbered_lines(30, {}), nullptr},
        LateItemsCase{"blanks_after_the_last_line",
                      numbered_lines(5, {}) + "   ", "Input past end of file"},
        LateItemsCase{"blanks_after_a_closing_quote", "\"Q\"\r\n   ",
                      "Input past end of file"},
        LateItemsCase{"blanks_inside_an_open_quote", "\"OPEN\r\n   ", nullptr},
        LateItemsCase{"blanks_after_ctrl_z",
                      numbered_lines(5, {}) + "\x1A   \r\n", nullptr},
        LateItemsCase{"longest_item", letters(32766) + "\r\nL22\r\n", nullptr},
        LateItemsCase{
            "longest_item_with_nul_bytes",
            letters(20000) + std::string(100, '\0') + letters(12766) + "\r\n",
            nullptr},
        LateItemsCase{"item_one_byte_too_long", letters(32767) + "\r\n",
                      "Illegal function call"},
        LateItemsCase{"quoted_item_one_byte_too_long",
                      "\"" + letters(32767) + "\"\r\n",
                      "Illegal function call"}),
    named_cases::by_name);

// A late item fails with "Out of string space" exactly when its text would
// not have fitted beside what the run holds then: the version text, the
// tail copy and the twenty items kept. That room is measured with texts of
// the same lengths in a run of their own.
TEST(LateItemsRoom, OutOfStringSpaceExactlyWhenTheItemWouldNotFit) {
  std::map<int, std::string> kept_lines;
  for (int n = 1; n <= 20; ++n) kept_lines[n] = std::string(1000, 'K');
  kept_lines[12] = "100";
  auto fits_beside_kept_texts = [&kept_lines](uint16_t length) {
    const sim::Result r =
        service_run::run_services(service_run::redirected_machine(), [&] {
          runtime::TextVariable version;
          runtime::TextVariable tail;
          runtime::TextVariable kept[20];
          version = "1.2";
          tail = "100";
          for (int n = 1; n <= 20; ++n) {
            const std::string& line = kept_lines[n];
            kept[n - 1] = runtime::Literal(line.data(),
                                           static_cast<uint16_t>(line.size()));
          }
          const runtime::Temporary item = runtime::Temporary::make(length);
        });
    return r.stdout_bytes.empty();
  };
  uint16_t fits = 1;
  uint16_t does_not_fit = 32767;
  ASSERT_TRUE(fits_beside_kept_texts(fits));
  ASSERT_FALSE(fits_beside_kept_texts(does_not_fit));
  while (does_not_fit - fits > 1) {
    const uint16_t middle = static_cast<uint16_t>((fits + does_not_fit) / 2);
    (fits_beside_kept_texts(middle) ? fits : does_not_fit) = middle;
  }

  std::string kept_part;
  for (int n = 1; n <= 20; ++n) kept_part += kept_lines[n] + "\r\n";
  auto run_with_item_21 = [&kept_part](std::size_t length) {
    return sim::run(sim::machine_with_caller_file(
        kept_part + letters(length) + "\r\nL22\r\n", " 100"));
  };
  const sim::Result fitting = run_with_item_21(fits);
  EXPECT_EQ(fitting.exit_code, 1) << "item 21 of " << fits << " bytes";
  EXPECT_EQ(fitting.row_text(5), padded(kMatch));
  const sim::Result one_more = run_with_item_21(fits + 1u);
  EXPECT_EQ(one_more.exit_code, 0) << "item 21 of " << fits + 1 << " bytes";
  EXPECT_EQ(expected::message_on_row(one_more.row_text(6)),
            "Out of string space")
      << one_more.row_text(6);
  EXPECT_TRUE(one_more.open_handles.empty());
}

// The loop reads every item through one call, so a failing read has one
// place in the report: an item with a slot and one past the twentieth fail
// at the same address.
struct OnePlaceCase {
  const char* message;
  std::string after_lines;  // bytes after the numbered lines
};

TEST(CallerFileEnd, AFailingReadHasOnePlaceWhicheverItemFails) {
  const OnePlaceCase cases[] = {
      {"Input past end of file", "   "},
      {"Illegal function call", letters(32767) + "\r\n"},
  };
  for (const OnePlaceCase& c : cases) {
    std::vector<std::string> places;
    for (const int lines : {2, 24}) {
      const sim::Result r = sim::run(sim::machine_with_caller_file(
          numbered_lines(lines, {}) + c.after_lines, " 100"));
      const std::string row = r.row_text(6);
      const std::optional<expected::ReportLine> report =
          expected::report_on_row(row);
      ASSERT_TRUE(report) << row;
      EXPECT_EQ(report->message, c.message) << lines << " lines";
      places.push_back(report->place);
    }
    EXPECT_EQ(places[0], places[1]) << c.message;
  }
}

TEST(CallerFileEnd, BlanksAfterTheLastItemAreInputPastEndOfFile) {
  const sim::Result r = sim::run(sim::machine_with_caller_file(
      numbered_lines(20, {{12, "100"}}) + "   ", " 100"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.row_text(5), padded(""));
  EXPECT_EQ(expected::message_on_row(r.row_text(6)), "Input past end of file")
      << r.row_text(6);
  for (int row = 1; row <= r.rows; ++row) {
    EXPECT_EQ(r.row_text(row).find("Security Levels"), std::string::npos)
        << "row " << row;
  }
  EXPECT_TRUE(r.open_handles.empty());
}

}  // namespace
