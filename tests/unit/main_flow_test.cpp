// Every path of the main flow on the simulated PC, the screen checked cell
// by cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/expected_report_line.h"
#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"
#include "tests/unit/program_fixtures.h"
#include "tests/unit/screen_expectations.h"

namespace {

using named_cases::PrintTo;
using unit::expect_screen;
using unit::padded;

// The shared banner rows are copied before the lines are appended, so `kBannerRows` stays as it is
// for other tests. The banner fills rows 1 to 4, so the first entry of `lines` lands on row 5 and
// the second on row 6.
std::vector<std::string> banner_and(const std::vector<std::string>& lines) {
  std::vector<std::string> rows = unit::kBannerRows;
  rows.insert(rows.end(), lines.begin(), lines.end());
  return rows;
}

struct PathCase {
  const char* name;
  const char* tail;
  const char* verdict_row_5;
  int exit_code;
};

class MainFlowPaths : public testing::TestWithParam<PathCase> {};

TEST_P(MainFlowPaths, ShowsVerdictAndEndsWithItsExitCode) {
  const PathCase& c = GetParam();
  const sim::Result r =
      sim::run(sim::machine_with_caller_file(unit::kSampleCallerFile, c.tail));
  EXPECT_EQ(r.exit_code, c.exit_code);
  // Rows past the verdict must be blank too, as `expect_screen` treats missing entries as blank
  // rows.
  expect_screen(r, banner_and({c.verdict_row_5}));
  // The cursor fields count from 0, while `row_text` and the rows of `expect_screen` count from 1.
  EXPECT_EQ(r.cursor_row, 5);  // row 6, column 1
  EXPECT_EQ(r.cursor_column, 0);
  EXPECT_EQ(r.cursor_shape, 0x0607);
  EXPECT_TRUE(r.open_handles.empty());
  // Comparing the whole list also fails if the file is opened twice or another path is tried.
  EXPECT_EQ(r.opened_paths, std::vector<std::string>{"C:\\USERINFO.DAT"});
}

// Blanks before the level are dropped, but a trailing blank or a leading tab counts as part of it:
// "    100" matches the file's 100, while " 100 " does not.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, MainFlowPaths,
    testing::Values(
        PathCase{"match", " 100", "Security Levels Match", 1},
        PathCase{"lower_level", " 10", "Security Levels Do Not Match", 255},
        PathCase{"higher_level", " 1000", "Security Levels Do Not Match", 255},
        PathCase{"trailing_blank", " 100 ", "Security Levels Do Not Match",
                 255},
        PathCase{"leading_blanks", "    100", "Security Levels Match", 1},
        PathCase{"tab_first", " \t100", "Security Levels Do Not Match", 255},
        PathCase{"lone_slash", " /", "Security Levels Do Not Match", 255},
        PathCase{"letter_h", " H", "Security Levels Do Not Match", 255},
        PathCase{"hyphen_question", " -?", "Security Levels Do Not Match",
                 255}),
    named_cases::by_name);

TEST(MainFlow, EmptyCommandLineShowsNoticeWithoutTouchingCallerFile) {
  // A tail of nothing but blanks must end as an empty one does.
  for (const char* tail : {"", "   "}) {
    const sim::Result r =
        sim::run(sim::machine_with_caller_file(unit::kSampleCallerFile, tail));
    EXPECT_EQ(r.exit_code, 0);
    expect_screen(
        r, banner_and({"ABORT NO COMMAND LINE", "TYPE MOLTVANE ? FOR HELP"}));
    EXPECT_TRUE(r.opened_paths.empty());
    // The notice takes rows 5 and 6, which leaves the cursor on row 7, index 6.
    EXPECT_EQ(r.cursor_row, 6);
  }
}

TEST(MainFlow, MissingCallerFileReportsFileNotFoundAndWaitsForAKey) {
  // No caller file is put on this machine, so the open fails.
  sim::Machine m;
  m.tail = " 100";
  m.pressed_later.push_back(pc::Keystroke{'x', 0x2D});
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(expected::message_on_row(r.row_text(6)), "File not found")
      << r.row_text(6);
  EXPECT_EQ(r.row_text(8), padded("Hit any key to return to system"));
  EXPECT_EQ(r.row_text(7), padded(""));
  EXPECT_EQ(r.row_text(5), padded(""));
  EXPECT_EQ(r.cursor_row, 8);  // row 9, column 1
  EXPECT_EQ(r.cursor_column, 0);
  // The one key queued above must have been taken by the prompt before the run ended.
  EXPECT_EQ(r.keys_left, 0u);
}

}  // namespace
