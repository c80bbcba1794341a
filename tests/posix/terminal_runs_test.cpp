// build/host/moltvane in a real terminal (a tmux pane): what the screen
// shows, where the cursor is and whether it is shown, key presses, and the
// terminal's modes as they were after every end of the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/named_cases.h"
#include "tests/posix/program_run.h"
#include "tests/posix/terminal_run.h"
#include "tests/posix/tmux_pane.h"

namespace moltvane_test {
namespace {

using named_cases::PrintTo;

constexpr const char* kBannerRow = expected::kBannerLine;
constexpr const char* kAttributionRow = expected::kAttributionLine;

class TerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    // A missing tmux is a failure, never a skip: these runs are the only
    // check of the terminal.
    ASSERT_TRUE(tmux_available()) << "tmux is needed for the terminal tests";
  }
};

// Rows from the top, then blank rows to the bottom of the pane.
void expect_screen(const std::vector<std::string>& screen,
                   const std::vector<std::string>& top_rows, int rows) {
  ASSERT_EQ(screen.size(), static_cast<size_t>(rows));
  for (size_t row = 0; row < screen.size(); ++row) {
    const std::string expected = row < top_rows.size() ? top_rows[row] : "";
    EXPECT_EQ(screen[row], expected) << "row " << row + 1;
  }
}

// --- The verdict on terminals of several sizes ------------------------------

struct VerdictCase {
  const char* name;
  int columns;
  int rows;
  std::vector<std::string> top_rows;
  int cursor_row;  // 0-based, after the run
};

class VerdictScreenTest : public TerminalTest,
                          public testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictScreenTest, ShowsTheVerdictAndLeavesTheCursorBelowIt) {
  const VerdictCase& verdict = GetParam();
  TerminalRun run(verdict.columns, verdict.rows, {"100"}, caller_file("100"));
  ASSERT_TRUE(run.pane().started());
  ASSERT_TRUE(run.wait_for_end()) << "the run did not end";

  EXPECT_EQ(run.exit_status(), 1);
  expect_screen(run.pane().screen(), verdict.top_rows, verdict.rows);
  const PaneCursor cursor = run.pane().cursor();
  EXPECT_EQ(cursor.row, verdict.cursor_row);
  EXPECT_EQ(cursor.column, 0);
  EXPECT_TRUE(cursor.visible);
  EXPECT_TRUE(run.modes_as_found());
}

const std::vector<std::string> kVerdictRows = {kBannerRow, kAttributionRow, "",
                                               "", "Security Levels Match"};

INSTANTIATE_TEST_SUITE_P(
    Sizes, VerdictScreenTest,
    testing::Values(
        VerdictCase{"80x25_as_found", 80, 25, kVerdictRows, 5},
        VerdictCase{"80x50_as_found", 80, 50, kVerdictRows, 5},
        // Other sizes are drawn as 80x25 (or 40x25) as far as they reach.
        VerdictCase{"80x24_without_bottom_row", 80, 24, kVerdictRows, 5},
        VerdictCase{"100x30_larger", 100, 30, kVerdictRows, 5},
        // 40 columns: every line of the verdict screen fits.
        VerdictCase{"40x25_as_found", 40, 25, kVerdictRows, 5}),
    named_cases::by_name);

// --- The error report at the console ----------------------------------------

TEST_F(TerminalTest, ErrorReportWaitsForAKeyThenEnds) {
  TerminalRun run(80, 25, {"100"}, "");
  ASSERT_TRUE(run.pane().started());
  ASSERT_TRUE(run.wait_for_row(7, "Hit any key to return to system"));
  EXPECT_FALSE(run.pane().cursor().visible);
  EXPECT_FALSE(run.ended()) << "the prompt must wait for a key";

  // Ctrl-C is a key like any other: no signal ends the run.
  run.pane().send_keys("C-c");
  ASSERT_TRUE(run.wait_for_end());
  EXPECT_EQ(run.exit_status(), 0);
  const auto screen = run.pane().screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[0], kBannerRow);
  EXPECT_EQ(screen[4], "");
  EXPECT_EQ(expected::message_on_row(screen[5]), "File not found") << screen[5];
  EXPECT_EQ(screen[6], "");
  EXPECT_EQ(screen[7], "Hit any key to return to system");
  const PaneCursor cursor = run.pane().cursor();
  EXPECT_EQ(cursor.row, 8);
  EXPECT_EQ(cursor.column, 0);
  EXPECT_TRUE(cursor.visible);
  EXPECT_TRUE(run.modes_as_found());
}

class EndSignalTest : public TerminalTest,
                      public testing::WithParamInterface<int> {};

// A signal from elsewhere whose default action ends the process ends the
// run; the terminal is put back and the signal still ends the process.
TEST_P(EndSignalTest, PutsTheTerminalBack) {
  const int signal_number = GetParam();
  TerminalRun run(80, 25, {"100"}, "");
  ASSERT_TRUE(run.pane().started());
  ASSERT_TRUE(run.wait_for_row(7, "Hit any key to return to system"));
  ASSERT_FALSE(run.pane().cursor().visible);
  const pid_t program = run.program_pid();
  ASSERT_GT(program, 0);

  ASSERT_EQ(::kill(program, signal_number), 0);
  ASSERT_TRUE(run.wait_for_end());
  EXPECT_EQ(run.exit_status(), 128 + signal_number);
  EXPECT_TRUE(run.pane().cursor().visible);
  EXPECT_TRUE(run.modes_as_found());
}

std::string signal_name(int signal_number) {
  const char* name = sigabbrev_np(signal_number);
  return name != nullptr ? name : "RT" + std::to_string(signal_number);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT,
                                         SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                         SIGPROF, SIGXCPU, SIGXFSZ, SIGABRT,
                                         SIGSEGV, SIGPWR, SIGSYS, SIGRTMIN,
                                         // valgrind keeps SIGRTMAX for itself
                                         SIGRTMAX - 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return signal_name(info.param);
                         });

// --- One side redirected ----------------------------------------------------

TEST_F(TerminalTest, RedirectedOutputLeavesTheScreenClearedAndBlank) {
  TerminalRun run(80, 25, {"100"}, caller_file("100"), "> {state}/out");
  ASSERT_TRUE(run.pane().started());
  ASSERT_TRUE(run.wait_for_end());
  EXPECT_EQ(run.exit_status(), 1);
  EXPECT_EQ(run.state_file("out"),
            std::string(kBanner) + "Security Levels Match\r\n");
  expect_screen(run.pane().screen(), {}, 25);
  const PaneCursor cursor = run.pane().cursor();
  EXPECT_EQ(cursor.row, 0);
  EXPECT_EQ(cursor.column, 0);
  EXPECT_TRUE(cursor.visible);
  EXPECT_TRUE(run.modes_as_found());
}

TEST_F(TerminalTest, RedirectedInputShowsTheReportWithoutAPrompt) {
  TerminalRun run(80, 25, {"100"}, "", "< /dev/null");
  ASSERT_TRUE(run.pane().started());
  ASSERT_TRUE(run.wait_for_end()) << "no key may be waited for";
  EXPECT_EQ(run.exit_status(), 0);
  const auto screen = run.pane().screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[0], kBannerRow);
  EXPECT_EQ(expected::message_on_row(screen[5]), "File not found") << screen[5];
  for (size_t row = 6; row < screen.size(); ++row) {
    EXPECT_EQ(screen[row], "") << "row " << row + 1;
  }
  const PaneCursor cursor = run.pane().cursor();
  EXPECT_EQ(cursor.row, 6);
  EXPECT_EQ(cursor.column, 0);
  EXPECT_TRUE(cursor.visible);
  EXPECT_TRUE(run.modes_as_found());
}

// --- The help pages with real key presses -----------------------------------

constexpr const char* kPromptRow = "                             Press any key";

TEST_F(TerminalTest, HelpPagesWaitForKeysWithTheCursorHidden) {
  TerminalRun run(80, 25, {"?"}, "");
  ASSERT_TRUE(run.pane().started());
  ASSERT_TRUE(run.wait_for_row(22, kPromptRow));
  EXPECT_EQ(run.pane().screen()[4], "HELP...");
  EXPECT_FALSE(run.pane().cursor().visible);

  // Ctrl-Up is no key for the help pages: the first page stays.
  run.pane().send_keys("C-Up");
  run.pane().send_keys("F1");
  ASSERT_TRUE(run.wait_for_row(10, "Hope this helps."));
  ASSERT_TRUE(run.wait_for_row(22, kPromptRow));
  EXPECT_FALSE(run.pane().cursor().visible);
  EXPECT_FALSE(
      eventually([&] { return run.ended(); }, std::chrono::milliseconds(300)))
      << "a swallowed key or F1 ended both waits";

  run.pane().send_keys("Enter");
  ASSERT_TRUE(run.wait_for_end());
  EXPECT_EQ(run.exit_status(), 0);
  EXPECT_EQ(run.pane().screen()[0], kBannerRow);
  EXPECT_EQ(run.pane().screen()[4],
            "The program exits with an ERRORLEVEL of 1 if the Security Level");
  const PaneCursor cursor = run.pane().cursor();
  EXPECT_EQ(cursor.row, 23);
  EXPECT_EQ(cursor.column, 0);
  EXPECT_TRUE(cursor.visible);
  EXPECT_TRUE(run.modes_as_found());
}

// Alt-O and Esc sent in one write are two keys: they end both waits.
TEST_F(TerminalTest, AltOAndEscArrivingTogetherEndBothWaits) {
  TerminalRun run(80, 25, {"?"}, "");
  ASSERT_TRUE(run.pane().started());
  ASSERT_TRUE(run.wait_for_row(22, kPromptRow));
  run.pane().send_keys("-H 1b 4f 1b");
  ASSERT_TRUE(run.wait_for_end()) << "the bytes did not end both waits";
  EXPECT_EQ(run.exit_status(), 0);
  EXPECT_TRUE(run.modes_as_found());
}

// Alt-O and Enter sent in one write: the Enter cannot end ESC O, so it is a
// key of its own and ends the first wait; ESC O, cut short, is swallowed.
TEST_F(TerminalTest, AltOAndEnterArrivingTogetherEndOneWait) {
  TerminalRun run(80, 25, {"?"}, "");
  ASSERT_TRUE(run.pane().started());
  ASSERT_TRUE(run.wait_for_row(22, kPromptRow));
  run.pane().send_keys("-H 1b 4f 0d");
  ASSERT_TRUE(run.wait_for_row(10, "Hope this helps."))
      << "the Enter did not end the first wait";
  ASSERT_TRUE(run.wait_for_row(22, kPromptRow));
  EXPECT_FALSE(
      eventually([&] { return run.ended(); }, std::chrono::milliseconds(300)))
      << "the cut-short ESC O ended a wait of its own";

  run.pane().send_keys("Enter");
  ASSERT_TRUE(run.wait_for_end());
  EXPECT_EQ(run.exit_status(), 0);
  EXPECT_TRUE(run.modes_as_found());
}

// --- Stopped and continued by the shell -------------------------------------

struct StopCase {
  const char* name;
  int signal_number;
  bool put_back_while_stopped;  // SIGSTOP cannot be caught
};

class StopAndContinueTest : public TerminalTest,
                            public testing::WithParamInterface<StopCase> {};

// A stopped run leaves the terminal as it was found; continued, it takes the
// terminal again: raw mode, the cursor hidden, and the page drawn anew over
// what the shell wrote meanwhile.
TEST_P(StopAndContinueTest, GivesTheTerminalBackAndTakesItAgain) {
  const StopCase& stop = GetParam();
  TerminalRun run(80, 25, {"?"}, "", "", true);
  ASSERT_TRUE(run.pane().started());
  ASSERT_TRUE(run.wait_for_row(22, kPromptRow));
  const std::vector<std::string> page = run.pane().screen();
  ASSERT_EQ(page[4], "HELP...");
  ASSERT_FALSE(run.pane().cursor().visible);
  const pid_t program = run.program_pid();
  ASSERT_GT(program, 0);

  ASSERT_EQ(::kill(program, stop.signal_number), 0);
  ASSERT_TRUE(eventually([&] { return run.stopped_status() >= 0; }))
      << "the run did not stop";
  EXPECT_EQ(run.stopped_status(), 128 + stop.signal_number);
  if (stop.put_back_while_stopped) {
    EXPECT_TRUE(eventually([&] { return run.pane().cursor().visible; }));
    EXPECT_TRUE(run.modes_as_found_while_stopped());
  }

  run.continue_job();
  EXPECT_TRUE(eventually([&] {
    return run.pane().screen() == page && !run.pane().cursor().visible;
  })) << "row 24: "
      << run.pane().screen()[23];
  // Raw mode again: one key, without Enter, ends the wait.
  run.pane().send_keys("x");
  ASSERT_TRUE(run.wait_for_row(10, "Hope this helps."));
  EXPECT_FALSE(run.pane().cursor().visible);
  run.pane().send_keys("Enter");
  ASSERT_TRUE(run.wait_for_end());
  EXPECT_EQ(run.exit_status(), 0);
  EXPECT_TRUE(run.pane().cursor().visible);
  EXPECT_TRUE(run.modes_as_found());
}

INSTANTIATE_TEST_SUITE_P(Stops, StopAndContinueTest,
                         testing::Values(StopCase{"TSTP", SIGTSTP, true},
                                         StopCase{"STOP", SIGSTOP, false}),
                         named_cases::by_name);

}  // namespace
}  // namespace moltvane_test
