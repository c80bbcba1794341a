// build/host/moltvane on terminals smaller than 80x25. From 40 to 79
// columns the program lays out the DOS program's 40-column screen, and all
// of it is seen. With fewer rows than that screen has, or fewer than 40
// columns, the terminal shows the part that fits, and once the run has
// ended one line on standard error says what size the screen needs; that
// line comes only when text was cut off.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/expected_help_page.h"
#include "tests/named_cases.h"
#include "tests/posix/program_run.h"
#include "tests/posix/terminal_run.h"
#include "tests/posix/tmux_pane.h"

namespace moltvane_test {
namespace {

using named_cases::PrintTo;

using Rows = std::vector<std::string>;

const std::string kBannerRow = expected::kBannerLine;
const std::string kAttributionRow = expected::kAttributionLine;
const std::string kKeyPrompt = "Hit any key to return to system";

// The report line of a run without USERINFO.DAT, with the place this build
// gives it, read from a redirected run.
const std::string& report_line() {
  static const std::string line = [] {
    TemporaryDirectory node;
    const RunResult result =
        run_program({.arguments = {"100"}, .directory = node.path()});
    std::vector<std::string> places;
    if (!matches_with_places(banner_and_report("File not found"), result.output,
                             &places) ||
        places.size() != 1) {
      return std::string("no report: ") + result.output;
    }
    return expected::report_line("File not found", places[0]);
  }();
  return line;
}

// The screens the program lays out, row by row as a terminal shows them (no
// blanks at the ends of the rows).

Rows banner_and(const Rows& rows) {
  Rows screen = {kBannerRow, kAttributionRow, "", ""};
  screen.insert(screen.end(), rows.begin(), rows.end());
  return screen;
}

Rows help_page_80(const Rows& page) {
  Rows screen = banner_and(page);
  screen.resize(22);
  screen.push_back(std::string(29, ' ') + "Press any key");
  return screen;
}

const Rows kFirstPage80 = help_page_80(Rows(
    std::begin(expected::kFirstHelpPage), std::end(expected::kFirstHelpPage)));

const Rows kSecondPage80 =
    help_page_80(Rows(std::begin(expected::kSecondHelpPage),
                      std::end(expected::kSecondHelpPage)));

// A 40-column screen as the terminal shows it: without trailing blanks.
template <std::size_t kCount>
Rows as_shown(const char* const (&rows)[kCount]) {
  Rows shown(std::begin(rows), std::end(rows));
  for (std::string& row : shown) {
    row.erase(row.find_last_not_of(' ') + 1);
  }
  return shown;
}

const Rows kFirstPage40 = as_shown(expected::kFirstHelpScreen40);
const Rows kSecondPage40 = as_shown(expected::kSecondHelpScreen40);

enum class Program { Verdict, Notice, Report, Help };

struct Layout {
  // The screens shown while the program waits for a key, one a wait; the
  // last one stays after the run.
  std::vector<Rows> screens;
  int cursor_row;  // 0-based, after the run; the cursor is in column 1
};

Layout layout_of(Program program, int columns) {
  const bool narrow = columns == 40;
  switch (program) {
    case Program::Verdict:
      return {{banner_and({"Security Levels Match"})}, 5};
    case Program::Notice:
      return {
          {banner_and({"ABORT NO COMMAND LINE", "TYPE MOLTVANE ? FOR HELP"})},
          6};
    case Program::Report: {
      const std::string& line = report_line();
      // On 40 columns the report wraps through DOS's console output, which
      // the console's own cursor does not follow: the cursor ends on the
      // prompt's row, as under DOS.
      const Rows report =
          narrow ? Rows{"", line.substr(0, 40), line.substr(40), "", kKeyPrompt}
                 : Rows{"", line, "", kKeyPrompt};
      return {{banner_and(report)}, 8};
    }
    case Program::Help:
      return narrow ? Layout{{kFirstPage40, kSecondPage40}, 23}
                    : Layout{{kFirstPage80, kSecondPage80}, 23};
  }
  return {};
}

struct ProgramRun {
  const char* name;
  Program program;
  std::vector<std::string> arguments;
  bool with_caller_file;
  int key_waits;
  int exit_status;
};

const ProgramRun kProgramRuns[] = {
    {"verdict", Program::Verdict, {"100"}, true, 0, 1},
    {"notice", Program::Notice, {}, false, 0, 0},
    {"report", Program::Report, {"100"}, false, 1, 0},
    {"help", Program::Help, {"?"}, false, 2, 0},
};

// What a terminal of `columns` by `rows` shows of `screen`.
Rows cut_to(const Rows& screen, int columns, int rows) {
  Rows shown;
  for (int row = 0; row < rows; ++row) {
    std::string text = row < static_cast<int>(screen.size())
                           ? screen[static_cast<size_t>(row)]
                           : "";
    text.resize(std::min<size_t>(text.size(), static_cast<size_t>(columns)));
    text.erase(text.find_last_not_of(' ') + 1);
    shown.push_back(text);
  }
  return shown;
}

std::string note_for(int columns, int rows) {
  return "moltvane: text cut off: needs at least 40x25, the terminal is " +
         std::to_string(columns) + "x" + std::to_string(rows);
}

std::string shown(const Rows& rows) {
  std::ostringstream text;
  for (size_t row = 0; row < rows.size(); ++row) {
    text << "\n" << row + 1 << ": " << rows[row];
  }
  return text.str();
}

struct SizeCase {
  std::string name;
  int columns;
  int rows;
  int layout_columns;  // of the screen the program lays out
  ProgramRun run;
  bool note;  // text was cut off
};

// Each terminal size with each program run; `noted` names the runs whose
// text does not fit.
std::vector<SizeCase> size_cases() {
  struct Size {
    const char* name;
    int columns;
    int rows;
    int layout_columns;
    std::vector<Program> noted;
  };
  const Size sizes[] = {
      {"53x25", 53, 25, 40, {}},
      {"41x25", 41, 25, 40, {}},
      {"60x25", 60, 25, 40, {}},
      // Only the help pages reach row 21: their prompts are on row 23.
      {"80x20", 80, 20, 80, {Program::Help}},
      // No screen writes on row 25: a terminal's usual size loses nothing.
      {"80x24", 80, 24, 80, {}},
      {"30x10",
       30,
       10,
       40,
       {Program::Verdict, Program::Notice, Program::Report, Program::Help}},
  };
  std::vector<SizeCase> cases;
  for (const Size& size : sizes) {
    for (const ProgramRun& run : kProgramRuns) {
      const bool noted = std::find(size.noted.begin(), size.noted.end(),
                                   run.program) != size.noted.end();
      cases.push_back({std::string(size.name) + "_" + run.name, size.columns,
                       size.rows, size.layout_columns, run, noted});
    }
  }
  return cases;
}

class TerminalSizeTest : public testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmux_available()) << "tmux is needed for the terminal tests";
  }
};

// Standard error goes to a file here, so that the terminal shows only the
// program's screen.
TEST_P(TerminalSizeTest, ShowsTheScreenOrSaysOnceWhatSizeItNeeds) {
  const SizeCase& c = GetParam();
  const Layout layout = layout_of(c.run.program, c.layout_columns);
  ASSERT_EQ(layout.screens.size(),
            static_cast<size_t>(std::max(c.run.key_waits, 1)));
  TerminalRun run(c.columns, c.rows, c.run.arguments,
                  c.run.with_caller_file ? caller_file("100") : "",
                  "2> {state}/stderr");
  ASSERT_TRUE(run.pane().started());

  for (int wait = 0; wait < c.run.key_waits; ++wait) {
    const Rows expected =
        cut_to(layout.screens[static_cast<size_t>(wait)], c.columns, c.rows);
    EXPECT_TRUE(eventually([&] { return run.pane().screen() == expected; }))
        << "wait " << wait + 1 << ", expected:" << shown(expected)
        << "\nshown:" << shown(run.pane().screen());
    EXPECT_FALSE(run.pane().cursor().visible);
    run.pane().send_keys("x");
  }
  ASSERT_TRUE(run.wait_for_end()) << "the run did not end";

  EXPECT_EQ(run.exit_status(), c.run.exit_status);
  const Rows expected = cut_to(layout.screens.back(), c.columns, c.rows);
  EXPECT_EQ(run.pane().screen(), expected)
      << "expected:" << shown(expected)
      << "\nshown:" << shown(run.pane().screen());
  const PaneCursor cursor = run.pane().cursor();
  EXPECT_EQ(cursor.row, std::min(layout.cursor_row, c.rows - 1));
  EXPECT_EQ(cursor.column, 0);
  EXPECT_TRUE(cursor.visible);
  EXPECT_TRUE(run.modes_as_found());
  EXPECT_EQ(run.state_file("stderr"),
            c.note ? note_for(c.columns, c.rows) + "\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizeTest,
                         testing::ValuesIn(size_cases()), named_cases::by_name);

// --- The line on the terminal itself ----------------------------------------

struct NoteCase {
  const char* name;
  int columns;
  int rows;
  int layout_columns;
  ProgramRun run;
  int note_row;  // of the screen, 0-based: where the line begins
};

class NoteOnTheTerminalTest : public testing::TestWithParam<NoteCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmux_available()) << "tmux is needed for the terminal tests";
  }
};

// With standard error on the terminal, the line follows the screen on a row
// of its own: when the cursor was left below the terminal's last row, the
// terminal scrolls first, and no row of the screen is written over.
TEST_P(NoteOnTheTerminalTest, ComesOnceBelowTheScreen) {
  const NoteCase& c = GetParam();
  const Layout layout = layout_of(c.run.program, c.layout_columns);
  TerminalRun run(c.columns, c.rows, c.run.arguments,
                  c.run.with_caller_file ? caller_file("100") : "");
  ASSERT_TRUE(run.pane().started());
  for (int wait = 0; wait < c.run.key_waits; ++wait) {
    const Rows expected =
        cut_to(layout.screens[static_cast<size_t>(wait)], c.columns, c.rows);
    ASSERT_TRUE(eventually([&] { return run.pane().screen() == expected; }))
        << "wait " << wait + 1 << ", shown:" << shown(run.pane().screen());
    run.pane().send_keys("x");
  }
  ASSERT_TRUE(run.wait_for_end()) << "the run did not end";
  EXPECT_EQ(run.exit_status(), c.run.exit_status);

  Rows lines = run.pane().lines();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), note_for(c.columns, c.rows)) << shown(lines);
  lines.pop_back();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), note_for(c.columns, c.rows)),
            0);
  // The rows above the line: the screen's rows as the terminal showed them
  // down to the line's row, the first ones maybe scrolled away; the line
  // wrote over no text.
  const Rows screen = cut_to(layout.screens.back(), c.columns, c.rows);
  bool screen_above = false;
  for (size_t scrolled = 0; scrolled < screen.size() && !screen_above;
       ++scrolled) {
    const size_t end = scrolled + lines.size();
    screen_above =
        end == static_cast<size_t>(c.note_row) &&
        std::equal(lines.begin(), lines.end(), screen.begin() + scrolled) &&
        std::all_of(screen.begin() + end, screen.end(),
                    [](const std::string& row) { return row.empty(); });
  }
  EXPECT_TRUE(screen_above)
      << "above the line:" << shown(lines) << "\nthe screen:" << shown(screen);
  const PaneCursor cursor = run.pane().cursor();
  EXPECT_EQ(cursor.column, 0);
  EXPECT_TRUE(cursor.visible);
  EXPECT_TRUE(run.modes_as_found());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NoteOnTheTerminalTest,
    testing::Values(
        // The cursor ends on row 24, below the terminal, and rests on its
        // last row, which is blank: the line goes there.
        NoteCase{"help_80x20", 80, 20, 80, kProgramRuns[3], 19},
        // The cursor ends on row 6: the line goes there, wrapped.
        NoteCase{"verdict_30x10", 30, 10, 40, kProgramRuns[0], 5},
        // The cursor ends on the prompt's row, which the line must leave.
        NoteCase{"report_30x10", 30, 10, 40, kProgramRuns[2], 9}),
    named_cases::by_name);

}  // namespace
}  // namespace moltvane_test
