// build/host/moltvane run as a process in temporary node directories, with
// standard output redirected and standard input from /dev/null: the shared
// cases table, and what only the Linux program has (files on a POSIX disk,
// the command line as arguments, pipes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/named_cases.h"
#include "tests/posix/program_run.h"

namespace moltvane_test {
namespace {

using named_cases::PrintTo;

// A fixed old time for files the tests lay down, so that any write by the
// program would show as a changed modification time.
void age(const std::string& path) {
  // The first entry is the access time and the second the modification time, which snapshot
  // records for regular files. A link would be aged itself, not its target.
  const struct timespec old_times[2] = {{978307200, 0}, {978307200, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), old_times, AT_SYMLINK_NOFOLLOW);
}

void put_caller_file(const std::string& path, std::string_view bytes) {
  // The file is written first and aged after, since writing sets the modification time to now.
  write_file(path, bytes);
  age(path);
}

const std::string kMatch = std::string(kBanner) + "Security Levels Match\r\n";
const std::string kNoMatch =
    std::string(kBanner) + "Security Levels Do Not Match\r\n";
const std::string kNoCommandLine = std::string(kBanner) +
                                   "ABORT NO COMMAND LINE\r\n"
                                   "TYPE MOLTVANE ? FOR HELP\r\n";

// --- The shared cases table -------------------------------------------------

struct TableCase {
  std::string name;
  std::string tail;
  std::string userinfo;  // fixture name or "-"
  // -1 marks a row that could not be split into five fields.
  int exit_code;
  std::string output;
};

// This runs while the tests are being registered, outside any test, so it cannot use assertions. A
// malformed row becomes a case that fails when it is run.
std::vector<TableCase> load_table() {
  std::vector<TableCase> cases;
  std::ifstream table(e2e_directory() + "/cases.tsv");
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream columns(line);
    std::string field;
    while (std::getline(columns, field, '\t')) fields.push_back(field);
    // getline gives no field for the nothing after a last tab, so a row with an empty output
    // column would come out with four fields. The missing empty one is added here.
    if (line.back() == '\t') fields.push_back("");
    if (fields.size() != 5) {
      // The number of cases so far keeps the names of several malformed rows apart.
      cases.push_back(
          {"malformed_row_" + std::to_string(cases.size()), line, "-", -1, ""});
      continue;
    }
    // Escapes are undone only after the split, so a \t inside a field does not divide it. The
    // fixed texts are put in last, so a backslash in them is left alone.
    cases.push_back({fields[0], unescape(fields[1]), fields[2],
                     std::stoi(fields[3]),
                     with_fixed_texts(unescape(fields[4]))});
  }
  return cases;
}

class CasesTableTest : public testing::TestWithParam<TableCase> {};

TEST_P(CasesTableTest, RunsAsTheTableSays) {
  const TableCase& table_case = GetParam();
  ASSERT_NE(table_case.exit_code, -1) << "row does not have five fields";
  // An argument ends at its first zero byte, so such a tail would reach the program cut short.
  if (table_case.tail.find('\0') != std::string::npos) {
    GTEST_SKIP() << "a zero byte cannot be passed as a Linux argument";
  }
  TemporaryDirectory node;
  // With "-" the directory stays empty and the program finds no caller file.
  if (table_case.userinfo != "-") {
    put_caller_file(
        node.file("USERINFO.DAT"),
        read_file(e2e_directory() + "/fixtures/" + table_case.userinfo));
  }
  // Taken after the set-up, so only changes made during the run count.
  const DirectorySnapshot before = snapshot(node.path());

  const RunResult run =
      run_program({.arguments = arguments_for_tail(table_case.tail),
                   .directory = node.path()});

  ASSERT_FALSE(run.timed_out);
  // A run ended by a signal has no exit code to compare, so the test stops here and names the
  // signal.
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_code, table_case.exit_code);
  EXPECT_TRUE(matches_with_places(table_case.output, run.output))
      << "expected: " << testing::PrintToString(table_case.output)
      << "\n  actual: " << testing::PrintToString(run.output);
  EXPECT_EQ(snapshot(node.path()), before) << "the node directory changed";
}

INSTANTIATE_TEST_SUITE_P(Table, CasesTableTest, testing::ValuesIn(load_table()),
                         named_cases::by_name);

// --- Files on a POSIX disk and the command line as arguments ----------------

// Holds what a case set up for the length of the run: processes holding
// locks on files. A lock is held by a process of its own, since this one
// drops its locks on a file whenever it closes any descriptor of it.
struct Holder {
  std::vector<pid_t> lock_holders;
  // The holders pause for ever and have to be killed; the system drops their locks with them.
  // Waiting for each leaves no dead process behind.
  ~Holder() {
    for (pid_t holder : lock_holders) {
      ::kill(holder, SIGKILL);
      ::waitpid(holder, nullptr, 0);
    }
  }
};

// The assertions here only leave this function, so whoever calls it has to check for a fatal
// failure.
void hold_lock(const std::string& path, short type, Holder& holder) {
  // The pipe lets the child say that it has tried the lock. Without it the program could start
  // before the lock is there.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    // Opened for reading and writing, since a write lock needs a descriptor that may write.
    const int fd = ::open(path.c_str(), O_RDWR);
    // Start and length stay 0, which means the whole file from its beginning.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    // F_SETLK fails at once if the lock cannot be had. The result is sent either way, so the
    // parent gets an answer and does not wait in vain.
    const char locked = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
    ::write(ready[1], &locked, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  // Recorded before the checks below, so the child is ended even if one of them fails.
  holder.lock_holders.push_back(child);
  char locked = 0;
  // The parent has closed its own writing end, so if the child dies early this read returns 0 and
  // the check fails, where it would otherwise hang.
  ASSERT_EQ(::read(ready[0], &locked, 1), 1);
  ::close(ready[0]);
  ASSERT_TRUE(locked) << "could not lock " << path;
}

constexpr uid_t kNobody = 65534;

struct PortCase {
  const char* name;
  // Prepares the node directory before the run. Processes that have to live until the run is over
  // go into the Holder.
  std::function<void(const TemporaryDirectory&, Holder&)> set_up;
  std::vector<std::string> arguments;
  int exit_code;
  std::string output;
  // Only has an effect when the tests run as root; any other user is already stopped by the file's
  // permissions.
  bool as_another_user = false;
};

const std::string kLevel100 = caller_file("100");

// The exit codes follow the outcome: 1 when the levels match, 255 when they do not, and 0 for an
// error report or a missing command line. The names that are no plain caller file (directory,
// FIFO, device, link loop) must end in a report and not in a hang.
const PortCase kPortCases[] = {
    {"caller_file_missing",
     [](auto&, auto&) {},
     {"100"},
     0,
     banner_and_report("File not found")},
    {"directory_of_that_name",
     [](auto& node, auto&) {
       ::mkdir(node.file("USERINFO.DAT").c_str(), 0755);
     },
     {"100"},
     0,
     banner_and_report("Path/File access error")},
    {"fifo_of_that_name",
     [](auto& node, auto&) {
       ::mkfifo(node.file("USERINFO.DAT").c_str(), 0644);
     },
     {"100"},
     0,
     banner_and_report("Path/File access error")},
    {"link_to_an_endless_device",
     [](auto& node, auto&) {
       ::symlink("/dev/zero", node.file("USERINFO.DAT").c_str());
     },
     {"100"},
     0,
     banner_and_report("Path/File access error")},
    {"link_loop_of_that_name",
     [](auto& node, auto&) {
       ::symlink("USERINFO.DAT", node.file("USERINFO.DAT").c_str());
     },
     {"100"},
     0,
     banner_and_report("Path/File access error")},
    {"link_to_a_caller_file",
     [](auto& node, auto&) {
       ::mkdir(node.file("board").c_str(), 0755);
       // The link's target is relative and counts from the directory the link is in, so it is
       // found wherever the temporary directory lies.
       put_caller_file(node.file("board/caller"), kLevel100);
       ::symlink("board/caller", node.file("USERINFO.DAT").c_str());
     },
     {"100"},
     1,
     kMatch},
    {"lower_case_name",
     [](auto& node, auto&) {
       put_caller_file(node.file("userinfo.dat"), kLevel100);
     },
     {"100"},
     1,
     kMatch},
    {"mixed_case_name",
     [](auto& node, auto&) {
       put_caller_file(node.file("UserInfo.Dat"), kLevel100);
     },
     {"100"},
     1,
     kMatch},
    {"exact_name_wins",
     [](auto& node, auto&) {
       // The two files hold different levels, so 100 can only match if the file with the exact
       // name was the one read.
       put_caller_file(node.file("userinfo.dat"), caller_file("200"));
       put_caller_file(node.file("USERINFO.DAT"), kLevel100);
     },
     {"100"},
     1,
     kMatch},
    {"other_case_not_taken_over_exact",
     [](auto& node, auto&) {
       // The same two files with the other level: if the lower-case file were read, 200 would
       // match.
       put_caller_file(node.file("userinfo.dat"), caller_file("200"));
       put_caller_file(node.file("USERINFO.DAT"), kLevel100);
     },
     {"200"},
     255,
     kNoMatch},
    {"read_lock_held_elsewhere",
     [](auto& node, Holder& holder) {
       put_caller_file(node.file("USERINFO.DAT"), kLevel100);
       // Another process's read lock does not keep the program from reading, so the run ends with
       // a match.
       hold_lock(node.file("USERINFO.DAT"), F_RDLCK, holder);
     },
     {"100"},
     1,
     kMatch},
    {"write_lock_held_elsewhere",
     [](auto& node, Holder& holder) {
       put_caller_file(node.file("USERINFO.DAT"), kLevel100);
       // A write lock shuts readers out, and the report differs from the one for a file without
       // read permission.
       hold_lock(node.file("USERINFO.DAT"), F_WRLCK, holder);
     },
     {"100"},
     0,
     banner_and_report("Permission denied")},
    {"unreadable_file",
     [](auto& node, auto&) {
       put_caller_file(node.file("USERINFO.DAT"), kLevel100);
       ::chmod(node.file("USERINFO.DAT").c_str(), 0);
     },
     {"100"},
     0,
     banner_and_report("Path/File access error"),
     true},
    {"arguments_joined_by_one_blank",
     [](auto& node, auto&) {
       // The three arguments reach the program as " 1 0 0"; without the first blank that is the
       // level in the file.
       put_caller_file(node.file("USERINFO.DAT"), caller_file("1 0 0"));
     },
     {"1", "0", "0"},
     1,
     kMatch},
    {"only_an_empty_argument",
     [](auto& node, auto&) {
       // The tail is a single blank here, which counts as no command line even though a caller
       // file is there.
       put_caller_file(node.file("USERINFO.DAT"), kLevel100);
     },
     {""},
     0,
     kNoCommandLine},
    {"longest_tail_is_125_bytes_after_its_blank",
     [](auto& node, auto&) {
       // Of the 200 x's, 125 fit behind the blank, exactly the length of this level. The level is
       // in capitals and the argument is not, so the match also shows that case is ignored.
       put_caller_file(node.file("USERINFO.DAT"),
                       caller_file(std::string(125, 'X')));
     },
     {std::string(200, 'x')},
     1,
     kMatch},
    {"tail_cut_at_the_end_of_its_area",
     [](auto& node, auto&) {
       // The level is one byte longer than the 125 that are left of the argument, so they cannot
       // be equal.
       put_caller_file(node.file("USERINFO.DAT"),
                       caller_file(std::string(126, 'X')));
     },
     {std::string(200, 'x')},
     255,
     kNoMatch},
};

class PortCaseTest : public testing::TestWithParam<PortCase> {};

TEST_P(PortCaseTest, RunsAsOnDos) {
  const PortCase& port_case = GetParam();
  TemporaryDirectory node;
  // Declared after the directory and so destroyed before it: the lock holders are gone when their
  // files are removed.
  Holder holder;
  port_case.set_up(node, holder);
  // A failed assertion in set_up or hold_lock only returns from that function, so the test has to
  // stop itself here.
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  const DirectorySnapshot before = snapshot(node.path());

  RunOptions options{.arguments = port_case.arguments,
                     .directory = node.path()};
  // Declared outside the condition so that the copy still exists while the program runs.
  TemporaryDirectory program_copy;
  if (port_case.as_another_user && ::geteuid() == 0) {
    // root reads any file: run as nobody, from a copy nobody may execute.
    options.as_user = kNobody;
    options.program = program_copy.file("moltvane");
    // write_file creates a file without execute permission, so the chmod after it is needed. The
    // copy's directory is open to other users, which the build directory need not be.
    write_file(options.program, read_file(program_path()));
    ::chmod(options.program.c_str(), 0755);
  }
  const RunResult run = run_program(options);

  ASSERT_FALSE(run.timed_out) << "the program hung";
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_code, port_case.exit_code);
  EXPECT_TRUE(matches_with_places(port_case.output, run.output))
      << "expected: " << testing::PrintToString(port_case.output)
      << "\n  actual: " << testing::PrintToString(run.output);
  EXPECT_EQ(snapshot(node.path()), before) << "the node directory changed";
}

INSTANTIATE_TEST_SUITE_P(Port, PortCaseTest, testing::ValuesIn(kPortCases),
                         named_cases::by_name);

// --- The place in an error report -------------------------------------------

std::string place_of_report(const std::string& caller_bytes,
                            std::string_view message) {
  TemporaryDirectory node;
  // Empty bytes mean that no caller file is laid down at all, not that it is empty.
  if (!caller_bytes.empty()) {
    put_caller_file(node.file("USERINFO.DAT"), caller_bytes);
  }
  const RunResult run =
      run_program({.arguments = {"100"}, .directory = node.path()});
  std::vector<std::string> places;
  // An expectation and not an assertion, since assertions can only be used in functions that
  // return nothing. On a mismatch the test fails and still gets a value.
  EXPECT_TRUE(
      matches_with_places(banner_and_report(message), run.output, &places))
      << testing::PrintToString(run.output);
  return places.empty() ? "" : places[0];
}

TEST(ErrorPlaceTest, TheSameCallGivesTheSamePlaceOnEveryRun) {
  const std::string first = place_of_report("", "File not found");
  const std::string second = place_of_report("", "File not found");
  // Two runs without a place would both give "" and compare as equal, so an empty result is ruled
  // out first.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

TEST(ErrorPlaceTest, AnotherCallGivesAnotherPlace) {
  const std::string opening = place_of_report("", "File not found");
  // This file ends in its second line, long before the twelfth, which holds the level. The run
  // therefore fails while reading, where the other one fails for want of the file.
  const std::string reading =
      place_of_report("A\r\n   ", "Input past end of file");
  ASSERT_FALSE(opening.empty());
  ASSERT_FALSE(reading.empty());
  EXPECT_NE(opening, reading);
}

// --- Key waits reading redirected standard input --------------------------

struct TypedInputCase {
  const char* name;
  std::string input;
  size_t prompts;  // waits reached before the input ran out or both ended
};

class TypedInputTest : public testing::TestWithParam<TypedInputCase> {};

TEST_P(TypedInputTest, EachHelpWaitTakesOneByte) {
  TemporaryDirectory node;
  // The keys lie outside the node directory, so the program does not find an extra file where it
  // runs.
  TemporaryDirectory input_directory;
  const std::string input = input_directory.file("keys");
  write_file(input, GetParam().input);
  const RunResult run = run_program(
      {.arguments = {"?"}, .directory = node.path(), .stdin_file = input});
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_code, 0);
  size_t prompts = 0;
  for (size_t at = run.output.find("Press any key\r\n");
       at != std::string::npos;
       at = run.output.find("Press any key\r\n", at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, GetParam().prompts);
  // The closing line is expected in exactly those runs that reach the second prompt.
  EXPECT_EQ(run.output.find("Hope this helps.") != std::string::npos,
            GetParam().prompts == 2);
}

// With no byte the first wait meets the end of the input and the run stops after one prompt. One
// byte serves the first wait and the second meets the end; two bytes serve both. The exit code is
// 0 in all three.
INSTANTIATE_TEST_SUITE_P(Input, TypedInputTest,
                         testing::Values(TypedInputCase{"no_byte", "", 1},
                                         TypedInputCase{"one_byte", "x", 2},
                                         TypedInputCase{"two_bytes", "x\r", 2}),
                         named_cases::by_name);

// --- Standard output on a pipe nobody reads ---------------------------------

struct ClosedPipeCase {
  const char* name;
  bool caller_file_present;
  int exit_code;
};

class ClosedPipeTest : public testing::TestWithParam<ClosedPipeCase> {};

TEST_P(ClosedPipeTest, LosesTheBytesAndEndsAsUsual) {
  TemporaryDirectory node;
  if (GetParam().caller_file_present) {
    put_caller_file(node.file("USERINFO.DAT"), kLevel100);
  }
  int pipe_ends[2];
  // The reading end is closed before the program starts, so its writes to the pipe fail.
  // run_program puts SIGPIPE back to its default, which ends a process that does nothing about it;
  // the check for a normal exit below would show that.
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  const RunResult run = run_program({.arguments = {"100"},
                                     .directory = node.path(),
                                     .stdout_fd = pipe_ends[1]});
  ::close(pipe_ends[1]);
  ASSERT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_code, GetParam().exit_code);
}

// The exit codes are the same as with an output that is read: 1 for the match and 0 for the report
// of the missing file.
INSTANTIATE_TEST_SUITE_P(Pipe, ClosedPipeTest,
                         testing::Values(ClosedPipeCase{"verdict", true, 1},
                                         ClosedPipeCase{"error_report", false,
                                                        0}),
                         named_cases::by_name);

}  // namespace
}  // namespace moltvane_test
