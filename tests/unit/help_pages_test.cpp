// The help request and the two help pages, run as the whole program on the
// simulated PC: which command lines ask for help, both pages cell by cell on
// several geometries, the pages as redirected bytes, and how the key waits
// end.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/expected_help_page.h"
#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"
#include "tests/unit/program_fixtures.h"
#include "tests/unit/screen_expectations.h"

namespace {

using named_cases::PrintTo;
using unit::expect_cursor_at;
using unit::expect_screen;
using unit::padded;

// Copied into a vector so that both pages have one type: page_screen takes either of them, and
// InputRunCase can point at either.
const std::vector<std::string> kFirstPage(std::begin(expected::kFirstHelpPage),
                                          std::end(expected::kFirstHelpPage));

const std::vector<std::string> kSecondPage(
    std::begin(expected::kSecondHelpPage), std::end(expected::kSecondHelpPage));

const std::string kPrompt = "Press any key";

// The screen of a page on an 80-column screen: banner, the page's lines from
// row 5, the prompt at row 23, column 30.
std::vector<std::string> page_screen(const std::vector<std::string>& page) {
  std::vector<std::string> rows = unit::kBannerRows;
  rows.insert(rows.end(), page.begin(), page.end());
  // Fills the rows between the page and the prompt with blanks, so that the prompt pushed next
  // becomes row 23. For the second page, 4 banner rows and 12 lines make 16, and six blank rows
  // follow. A page of more than 18 lines would be cut here without notice.
  rows.resize(22);
  rows.push_back(std::string(29, ' ') + kPrompt);
  return rows;
}

// A machine on which the whole program could run: the caller file is in place, so an empty list of
// opened paths means that help was answered first and not that there was nothing to open. Standard
// input is the console, so the waits take keystrokes.
sim::Machine help_machine(const std::string& tail) {
  sim::Machine m = sim::machine_with_caller_file(unit::kSampleCallerFile, tail);
  m.stdin_device = sim::kConsoleDevice;
  return m;
}

// Two keys typed before the run: one for each wait.
sim::Machine help_machine_with_two_keys(const std::string& tail = " ?") {
  sim::Machine m = help_machine(tail);
  m.typed_ahead = {{'\r', 0x1C}, {' ', 0x39}};
  return m;
}

// ---------------------------------------------------------------------------
// The help test
// ---------------------------------------------------------------------------

struct TailCase {
  const char* name;
  // The command tail with its leading blank, as it follows the program's name.
  const char* tail;
  bool help;
};

class HelpRequest : public testing::TestWithParam<TailCase> {};

// Each tail runs with the same two keys waiting, so the keys left over tell the two outcomes apart
// as well: help uses one at each of its waits, and a run without help takes none.
TEST_P(HelpRequest, ShowsBothPagesOnlyForQuestionMarkOrSlashH) {
  const TailCase& c = GetParam();
  const sim::Result r = sim::run(help_machine_with_two_keys(c.tail));
  if (c.help) {
    EXPECT_EQ(r.exit_code, 0);
    // Help comes before any file is opened.
    EXPECT_TRUE(r.opened_paths.empty());
    expect_screen(r, page_screen(kSecondPage));
    EXPECT_EQ(r.keys_left, 0u);
  } else {
    // A tail that does not ask for help is handled as a security level. None of these matches the
    // caller's, hence 255 and the message.
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.opened_paths, std::vector<std::string>{"C:\\USERINFO.DAT"});
    std::vector<std::string> rows = unit::kBannerRows;
    rows.push_back("Security Levels Do Not Match");
    expect_screen(r, rows);
    EXPECT_EQ(r.keys_left, 2u);
  }
}

// What follows the question mark or the H does not matter, as in "?100" and "/HELP", and blanks
// before them are passed. A tab is not passed like a blank, and the H must come right after a
// single slash.
INSTANTIATE_TEST_SUITE_P(
    Tails, HelpRequest,
    testing::Values(TailCase{"question_mark", " ?", true},
                    TailCase{"question_mark_and_level", " ?100", true},
                    TailCase{"question_mark_after_blanks", "    ?", true},
                    TailCase{"slash_h", " /H", true},
                    TailCase{"slash_lower_h", " /h", true},
                    TailCase{"slash_help", " /HELP", true},
                    TailCase{"slash_lower_help", " /help", true},
                    TailCase{"slash_h_and_level", " /H 100", true},
                    TailCase{"lone_slash", " /", false},
                    TailCase{"letter_h", " H", false},
                    TailCase{"hyphen_question_mark", " -?", false},
                    TailCase{"leading_tab", " \t?", false},
                    TailCase{"slash_other_letter", " /X", false},
                    TailCase{"double_slash_h", " //H", false},
                    TailCase{"blank_between_slash_and_h", " / H", false}),
    named_cases::by_name);

// ---------------------------------------------------------------------------
// The pages on the screen
// ---------------------------------------------------------------------------

// Redirected standard input that holds `bytes`: each wait takes one byte and
// the run ends at the wait that finds none, so the screen shows that page.
sim::Machine help_with_input(const std::string& bytes) {
  sim::Machine m = help_machine(" ?");
  // Replaces the console that help_machine has set. It must come after that call.
  m.stdin_device = sim::kDiskFile;
  m.stdin_bytes = bytes;
  return m;
}

TEST(HelpPages, FirstPageCellByCell) {
  const sim::Result r = sim::run(help_with_input(""));
  EXPECT_EQ(r.exit_code, 0);
  expect_screen(r, page_screen(kFirstPage));
  // The prompt ends with a new line before the wait begins, so the cursor stands below row 23 when
  // the run ends.
  expect_cursor_at(r, 24, 1);
  EXPECT_EQ(r.cursor_shape, 0x0607);
  EXPECT_TRUE(r.opened_paths.empty());
  EXPECT_EQ(r.stdout_bytes, "");
}

TEST(HelpPages, SecondPageAfterClearWithBannerAgainStaysAtTheEnd) {
  // The second key ends the second wait. No clear follows it, so the page is still there to
  // compare after the run.
  const sim::Result r = sim::run(help_machine_with_two_keys());
  EXPECT_EQ(r.exit_code, 0);
  expect_screen(r, page_screen(kSecondPage));
  expect_cursor_at(r, 24, 1);
  EXPECT_EQ(r.cursor_shape, 0x0607);
  // Hidden at the first clear, shown again at the end, and nothing between.
  EXPECT_EQ(r.cursor_shape_sets, 2);
  // The clear between the pages leaves the video mode as it was.
  EXPECT_EQ(r.mode_sets, 0);
}

// The prompt's row is fixed and not counted from the bottom of the screen, so the screens built
// for 25 rows hold for 43 and 50 as well.
TEST(HelpPages, PromptStaysAtRow23OnTallScreens) {
  for (const uint8_t rows : {uint8_t{43}, uint8_t{50}}) {
    SCOPED_TRACE(static_cast<int>(rows));
    // No input ends the run at the first wait, with the first page showing. One byte passes that
    // wait and the run ends at the second, with the second page showing.
    for (const std::string& input : {std::string(""), std::string("k")}) {
      sim::Machine m = help_with_input(input);
      m.rows = rows;
      m.adapter = runtime::Adapter::Vga;
      const sim::Result r = sim::run(m);
      EXPECT_EQ(r.rows, rows);
      expect_screen(r, page_screen(input.empty() ? kFirstPage : kSecondPage));
      expect_cursor_at(r, 24, 1);
    }
  }
}

// On 40 columns the long lines wrap, the first page reaches the window's
// bottom row and scrolls, and the prompt, which does not fit after column
// 30, starts a new row.
TEST(HelpPages, FortyColumnsWrapAndScroll) {
  const std::vector<std::string> first_page(
      std::begin(expected::kFirstHelpScreen40),
      std::end(expected::kFirstHelpScreen40));
  const std::vector<std::string> second_page(
      std::begin(expected::kSecondHelpScreen40),
      std::end(expected::kSecondHelpScreen40));
  for (const std::string& input : {std::string(""), std::string("k")}) {
    sim::Machine m = help_with_input(input);
    m.mode = 1;
    m.columns = 40;
    const sim::Result r = sim::run(m);
    EXPECT_EQ(r.columns, 40);
    expect_screen(r, input.empty() ? first_page : second_page);
    expect_cursor_at(r, 24, 1);
  }
}

// ---------------------------------------------------------------------------
// The pages as redirected bytes
// ---------------------------------------------------------------------------

TEST(HelpPages, RedirectedOutputGetsExactlyThePagesAndTheScreenStaysBlank) {
  // In the bytes the prompt follows the page directly: placing the cursor and clearing the screen
  // write nothing to the file, so neither blank rows nor the 29 spaces appear. The banner comes
  // twice, once at the head of each page.
  std::vector<std::string> lines = unit::kBannerRows;
  lines.insert(lines.end(), kFirstPage.begin(), kFirstPage.end());
  lines.push_back(kPrompt);
  lines.insert(lines.end(), unit::kBannerRows.begin(), unit::kBannerRows.end());
  lines.insert(lines.end(), kSecondPage.begin(), kSecondPage.end());
  lines.push_back(kPrompt);
  for (const bool input_redirected : {false, true}) {
    SCOPED_TRACE(input_redirected ? "keys from a file" : "keys typed");
    sim::Machine m = help_machine_with_two_keys();
    m.stdout_device = sim::kDiskFile;
    if (input_redirected) {
      m.stdin_device = sim::kDiskFile;
      // One byte for each wait. The two typed keys stay in the machine, to show that they are not
      // used.
      m.stdin_bytes = "ab";
    }
    const sim::Result r = sim::run(m);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.stdout_bytes, sim::crlf_lines(lines));
    expect_screen(r, {});
    // The screen's cursor is where the last locate put it.
    expect_cursor_at(r, 23, 30);
    // With input from a file the keyboard is left alone, so both typed keys remain. With the
    // console each wait has taken one.
    EXPECT_EQ(r.keys_left, input_redirected ? 2u : 0u);
    EXPECT_EQ(r.stdin_bytes_left, 0u);
  }
}

// ---------------------------------------------------------------------------
// How the waits end
// ---------------------------------------------------------------------------

struct InputRunCase {
  const char* name;
  std::string bytes;
  // Points at one of the two page vectors above, which live as long as the program, so the
  // parameter owns nothing.
  const std::vector<std::string>* page;
  // The bytes that no wait has read when the run ends.
  std::size_t bytes_left;
};

class RedirectedInputWaits : public testing::TestWithParam<InputRunCase> {};

// The end of input is not an error: the exit code is 0 at whichever wait it comes, and no message
// goes to the console.
TEST_P(RedirectedInputWaits, EachWaitTakesOneByteAndTheEndEndsTheRun) {
  const InputRunCase& c = GetParam();
  const sim::Result r = sim::run(help_with_input(c.bytes));
  EXPECT_EQ(r.exit_code, 0);
  expect_screen(r, page_screen(*c.page));
  EXPECT_EQ(r.stdin_bytes_left, c.bytes_left);
  EXPECT_EQ(r.console_output, "");
  EXPECT_TRUE(r.opened_paths.empty());
  EXPECT_TRUE(r.open_handles.empty());
}

// With "x" the second wait meets the end, and with "x\r" it takes a byte; the screen is the same.
// In "x\r\n" the carriage return and the line feed count as two bytes, so the line feed is left.
// The zero bytes are built by count, since a plain literal would end at the first of them.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RedirectedInputWaits,
    testing::Values(InputRunCase{"none", "", &kFirstPage, 0},
                    InputRunCase{"one", "x", &kSecondPage, 0},
                    InputRunCase{"two", "x\r", &kSecondPage, 0},
                    InputRunCase{"three", "x\r\n", &kSecondPage, 1},
                    InputRunCase{"zero_bytes_count", std::string(2, '\0'),
                                 &kSecondPage, 0}),
    named_cases::by_name);

// NUL gives no bytes, so it acts as an empty file does.
TEST(HelpWaits, FromNulTheRunEndsAtTheFirstWait) {
  sim::Machine m = help_machine(" /H");
  m.stdin_device = sim::kNulDevice;
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  expect_screen(r, page_screen(kFirstPage));
}

TEST(HelpWaits, KeysTypedBeforeTheRunEndTheWaitsWithoutAFlush) {
  sim::Machine m = help_machine(" ?");
  // F1 and the up arrow, two extended keys, end a wait as well as a character does. A flush before
  // either wait would have thrown away 'q' too, and no key would be left.
  m.typed_ahead = {{0, 0x3B}, {0, 0x48}, {'q', 0x10}};
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  expect_screen(r, page_screen(kSecondPage));
  EXPECT_EQ(r.keys_left, 1u);  // one key per wait; the third stays
}

TEST(HelpWaits, SwallowedKeysDoNotEndAWait) {
  sim::Machine m = help_machine(" ?");
  // The entries marked 0xE0 are swallowed only by the enhanced functions. With the plain ones each
  // would yield the character 0xE0 and end a wait too early.
  m.keyboard_status = 0x10;  // enhanced keyboard
  m.typed_ahead = {{0, 0x1C},    {0, 0x00}, {0xFD, 0x00}, {0, 0x8D},
                   {0xE0, 0x8D}, {0, 0x4C}, {0xE0, 0x00}, {'a', 0x1E}};
  // Arrives only after the typed keys are used up, so the second wait has to wait for it.
  m.pressed_later = {{'b', 0x30}};
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  expect_screen(r, page_screen(kSecondPage));
  // 'a' ended the first wait and 'b' the second.
  EXPECT_EQ(r.keys_left, 0u);
}

// With no key left and none to come the wait could never end. The simulated PC throws then, and
// that is how the test sees that the program is still waiting.
TEST(HelpWaits, OnlySwallowedKeysLeaveTheFirstWaitWaiting) {
  sim::Machine m = help_machine(" ?");
  m.typed_ahead = {{0, 0x1C}, {0, 0x00}, {0xFD, 0x00}, {0, 0x01}};
  EXPECT_THROW(sim::run(m), std::runtime_error);
}

TEST(HelpWaits, KeysPressedDuringTheWaitsEndThem) {
  sim::Machine m = help_machine(" ?");
  // Ctrl-C comes as the character 3 and ends the second wait like any other key; the run is not
  // broken off, and the exit code is 0.
  m.pressed_later = {{27, 0x01}, {3, 0x2E}};  // Esc, then Ctrl-C
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  expect_screen(r, page_screen(kSecondPage));
  EXPECT_EQ(r.keys_left, 0u);
}

}  // namespace
