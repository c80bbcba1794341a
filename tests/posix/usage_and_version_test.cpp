// The Linux program's own two command lines, `moltvane --help` and
// `moltvane --version`: a usage text or the version line on standard output
// and exit code 0, with no caller file read, no key wait and the terminal
// left alone. Every other command line, however near to these, is a level
// and compared as on DOS.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "level_check/version.h"
#include "tests/posix/program_run.h"
#include "tests/posix/tmux_pane.h"

namespace moltvane_test {
namespace {

const std::string kUsage =
    "Usage: moltvane LEVEL\n"
    "Compares the security level of the Wildcat 3.xx caller on line with\n"
    "LEVEL. It reads USERINFO.DAT, the caller file, in the current directory\n"
    "(the node directory), shows its verdict on the terminal and exits with\n"
    "  1    the levels match\n"
    "  255  the levels differ\n"
    "  0    no verdict: no LEVEL, the help pages (moltvane '?'), or an error\n"
    "       report such as \"File not found\"\n"
    "moltvane --help and moltvane --version, alone, give this text and the\n"
    "version; any other command line is taken as a level. Manual: man "
    "moltvane\n";
const std::string kVersionLine =
    std::string("moltvane ") + level_check::texts::kVersion + "\n";

struct OwnLineCase {
  const char* name;
  std::string argument;
  const std::string* output;
};

void PrintTo(const OwnLineCase& c, std::ostream* out) { *out << c.name; }

const OwnLineCase kOwnLines[] = {
    {"help", "--help", &kUsage},
    {"version", "--version", &kVersionLine},
};

// A caller file at the level that the argument would be as a command tail:
// compared, the run would say "Match" with exit code 1.
const std::string kCallerAtHelp = caller_file("--HELP");
const std::string kCallerAtVersion = caller_file("--VERSION");

class OwnLineTest : public testing::TestWithParam<OwnLineCase> {};

TEST_P(OwnLineTest, AnswersOnStandardOutputWithoutReadingTheCallerFile) {
  const OwnLineCase& own_line = GetParam();
  const std::string caller =
      own_line.argument == "--help" ? kCallerAtHelp : kCallerAtVersion;
  for (const bool caller_file_present : {true, false}) {
    SCOPED_TRACE(caller_file_present ? "caller file present"
                                     : "no caller file");
    TemporaryDirectory node;
    if (caller_file_present) write_file(node.file("USERINFO.DAT"), caller);
    const DirectorySnapshot before = snapshot(node.path());

    const RunResult run = run_program(
        {.arguments = {own_line.argument}, .directory = node.path()});

    ASSERT_FALSE(run.timed_out) << "the program waited";
    ASSERT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, *own_line.output);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "a screen code";
    EXPECT_EQ(snapshot(node.path()), before) << "the node directory changed";
  }
}

// In a terminal: the lines above stay, the text follows them, no key is
// awaited (standard input is the terminal) and the modes are as they were.
TEST_P(OwnLineTest, LeavesTheTerminalAlone) {
  ASSERT_TRUE(tmux_available()) << "tmux is needed for the terminal tests";
  const OwnLineCase& own_line = GetParam();
  TemporaryDirectory node;
  TemporaryDirectory state;
  const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
  write_file(state.file("run.sh"),
             "cd " + quoted(node.path()) + " || exit 99\n" +
                 "echo the line above\n" + "stty -g > " +
                 quoted(state.file("before")) + "\n" + quoted(program_path()) +
                 " " + own_line.argument + "\n" + "echo \"status $?\"\n" +
                 "stty -g > " + quoted(state.file("after")) + "\n" + ": > " +
                 quoted(state.file("ended")) + "\n" + "exec sleep 600\n");
  TmuxPane pane(state.path(), 80, 25, state.file("run.sh"));
  ASSERT_TRUE(pane.started());

  ASSERT_TRUE(eventually([&] {
    return std::ifstream(state.file("ended")).good();
  })) << "the run did not end";

  std::vector<std::string> expected_rows = {"the line above"};
  std::string text = *own_line.output;
  for (size_t end; (end = text.find('\n')) != std::string::npos;) {
    expected_rows.push_back(text.substr(0, end));
    text.erase(0, end + 1);
  }
  expected_rows.push_back("status 0");
  const std::vector<std::string> screen = pane.screen();
  ASSERT_GE(screen.size(), expected_rows.size());
  for (size_t row = 0; row < screen.size(); ++row) {
    EXPECT_EQ(screen[row], row < expected_rows.size() ? expected_rows[row] : "")
        << "row " << row + 1;
  }
  const std::string modes_before = read_file(state.file("before"));
  EXPECT_FALSE(modes_before.empty());
  EXPECT_EQ(read_file(state.file("after")), modes_before);
}

INSTANTIATE_TEST_SUITE_P(Linux, OwnLineTest, testing::ValuesIn(kOwnLines),
                         [](const testing::TestParamInfo<OwnLineCase>& info) {
                           return std::string(info.param.name);
                         });

// --- Command lines near them: levels, as on DOS ------------------------------

struct NearLineCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string level;  // of the caller file
  bool matches;       // whether the command tail is that level
};

void PrintTo(const NearLineCase& c, std::ostream* out) { *out << c.name; }

const NearLineCase kNearLines[] = {
    {"upper_case_help", {"--HELP"}, "--HELP", true},
    {"mixed_case_help", {"--Help"}, "--HELP", true},
    {"upper_case_version", {"--VERSION"}, "--VERSION", true},
    {"help_and_another_argument", {"--help", "x"}, "--HELP X", true},
    {"help_after_another_argument", {"x", "--help"}, "X --HELP", true},
    {"version_and_another_argument", {"--version", "x"}, "--VERSION X", true},
    {"help_and_version", {"--help", "--version"}, "--HELP --VERSION", true},
    {"help_with_a_leading_blank", {" --help"}, "--HELP", true},
    {"short_help", {"-h"}, "-H", true},
    {"double_dash", {"--"}, "--", true},
    {"double_dash_then_help", {"--", "--help"}, "-- --HELP", true},
    {"help_with_a_value", {"--help=all"}, "--HELP=ALL", true},
    // The tail keeps its trailing blank; the caller file's item loses it.
    {"help_and_an_empty_argument", {"--help", ""}, "--HELP", false},
    {"help_with_a_trailing_blank", {"--help "}, "--HELP", false},
};

class NearLineTest : public testing::TestWithParam<NearLineCase> {};

TEST_P(NearLineTest, IsComparedAsALevel) {
  const NearLineCase& near_line = GetParam();
  TemporaryDirectory node;
  write_file(node.file("USERINFO.DAT"), caller_file(near_line.level));
  const RunResult at_level =
      run_program({.arguments = near_line.arguments, .directory = node.path()});
  ASSERT_FALSE(at_level.timed_out);
  ASSERT_TRUE(at_level.exited) << "signal " << at_level.signal;
  EXPECT_EQ(at_level.exit_code, near_line.matches ? 1 : 255);
  EXPECT_EQ(at_level.output,
            kBanner + (near_line.matches ? "Security Levels Match\r\n"
                                         : "Security Levels Do Not Match\r\n"));

  write_file(node.file("USERINFO.DAT"), caller_file("NEWUSER"));
  const RunResult differing =
      run_program({.arguments = near_line.arguments, .directory = node.path()});
  ASSERT_TRUE(differing.exited) << "signal " << differing.signal;
  EXPECT_EQ(differing.exit_code, 255);
  EXPECT_EQ(differing.output, kBanner + "Security Levels Do Not Match\r\n");
}

INSTANTIATE_TEST_SUITE_P(Linux, NearLineTest, testing::ValuesIn(kNearLines),
                         [](const testing::TestParamInfo<NearLineCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace moltvane_test
