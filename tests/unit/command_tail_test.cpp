// The command tail as the program sees it: leading blanks removed, a to z
// raised, everything else kept, the same text on every fetch.
#include "runtime/command_tail.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "tests/named_cases.h"
#include "tests/unit/service_run.h"

namespace {

using named_cases::PrintTo;
using service_run::redirected_machine;
using service_run::run_services;
using service_run::text_of;

struct TailCase {
  const char* name;
  std::string tail;  // as DOS stores it, before its carriage return
  std::string expected;
};

// The text of one fetch of the command tail, in a run that ends normally
// with nothing reported.
std::string fetched_tail(const sim::Machine& m) {
  std::string fetched;
  const sim::Result r = run_services(m, [&fetched] {
    fetched = text_of(runtime::command_tail());
    // The length alone, asked after or before a fetch, is that text's.
    EXPECT_EQ(runtime::command_tail_length(), fetched.size());
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_bytes, "");
  uint16_t length_first = 0xFFFF;
  std::string fetched_after;
  run_services(m, [&] {
    length_first = runtime::command_tail_length();
    fetched_after = text_of(runtime::command_tail());
    EXPECT_EQ(runtime::live_temporaries(), 0);
  });
  EXPECT_EQ(length_first, fetched.size());
  EXPECT_EQ(fetched_after, fetched);
  return fetched;
}

class CommandTail : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, IsNormalised) {
  const TailCase& c = GetParam();
  sim::Machine m = redirected_machine();
  m.tail = c.tail;
  EXPECT_EQ(fetched_tail(m), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTail,
    testing::Values(
        TailCase{"nothing", "", ""}, TailCase{"blanks_only", "     ", ""},
        TailCase{"level", " 100", "100"},
        TailCase{"trailing_blank_kept", " 100 ", "100 "},
        TailCase{"many_leading_blanks", "      100", "100"},
        TailCase{"help_switch", " /h", "/H"},
        TailCase{"long_help_switch", " /Help", "/HELP"},
        TailCase{"question_mark", " ?", "?"},
        TailCase{"tab_first_kept", " \t100", "\t100"},
        TailCase{"tab_only", "\t", "\t"},
        TailCase{"inner_blanks_and_tabs", " a b\tc \t", "A B\tC \t"},
        TailCase{"lower_case_raised", " sysop", "SYSOP"},
        TailCase{"letters_bounds", " `az{", "`AZ{"},
        TailCase{"high_bytes_kept", " \x84rger \xE1", "\x84RGER \xE1"},
        TailCase{"zero_byte_ends",
                 std::string(" 10\0"
                             "0",
                             5),
                 "10"},
        TailCase{"zero_byte_first",
                 std::string(" \0"
                             "100",
                             5),
                 ""},
        TailCase{"longest", " " + std::string(125, 'x'),
                 std::string(125, 'X')}),
    named_cases::by_name);

// An area without a carriage return or zero byte cannot come from DOS's
// command interpreter; the scan still stays inside the 127 bytes (the
// simulated PC refuses any index past them) and gives at most 126 bytes.
struct RawAreaCase {
  const char* name;
  std::string area;
  std::string expected;
};

class MalformedTailArea : public testing::TestWithParam<RawAreaCase> {};

TEST_P(MalformedTailArea, IsNeverReadPastItsEnd) {
  const RawAreaCase& c = GetParam();
  ASSERT_EQ(c.area.size(), 127u);
  sim::Machine m = redirected_machine();
  m.raw_tail_area = c.area;
  EXPECT_EQ(fetched_tail(m), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, MalformedTailArea,
    testing::Values(
        RawAreaCase{"no_terminator", std::string(127, 'a'),
                    std::string(126, 'A')},
        RawAreaCase{"leading_blank_no_terminator", " " + std::string(126, 'b'),
                    std::string(126, 'B')},
        RawAreaCase{"blanks_only_no_terminator", std::string(127, ' '), ""},
        RawAreaCase{"terminator_last", std::string(126, 'c') + "\r",
                    std::string(126, 'C')}),
    named_cases::by_name);

TEST(CommandTailFetches, ThreeFetchesAreSeparateTextsWithTheSameBytes) {
  sim::Machine m = redirected_machine();
  m.tail = " /Help me";
  std::string texts[3];
  const uint8_t* places[3] = {};
  int live = -1;
  const sim::Result r = run_services(m, [&] {
    const runtime::Temporary first = runtime::command_tail();
    const runtime::Temporary second = runtime::command_tail();
    const runtime::Temporary third = runtime::command_tail();
    live = runtime::live_temporaries();
    const runtime::Temporary* fetched[3] = {&first, &second, &third};
    for (int i = 0; i < 3; ++i) {
      const runtime::TextRef ref(*fetched[i]);
      texts[i] = text_of(ref);
      places[i] = ref.bytes();
    }
  });
  EXPECT_EQ(r.stdout_bytes, "");
  EXPECT_EQ(live, 3);
  for (const std::string& text : texts) EXPECT_EQ(text, "/HELP ME");
  EXPECT_NE(places[0], places[1]);
  EXPECT_NE(places[1], places[2]);
  EXPECT_NE(places[0], places[2]);
}

// Each fetch makes a temporary, so the 21st held at once ends the run.
TEST(CommandTailFetches, TwentyFirstHeldFetchIsStringFormulaTooComplex) {
  sim::Machine m = redirected_machine();
  m.tail = " 100";
  int fetched = 0;
  const sim::Result r = run_services(m, [&fetched] {
    std::deque<runtime::Temporary> held;
    for (int i = 0; i < 21; ++i) {
      held.push_back(runtime::command_tail());
      ++fetched;
    }
  });
  EXPECT_EQ(fetched, 20);
  EXPECT_EQ(service_run::reported_message(r), "String formula too complex");
}

}  // namespace
