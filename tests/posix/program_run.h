// Running build/host/moltvane as a process for the end-to-end tests: in a
// temporary node directory, with its own session (so it has no terminal),
// standard input from /dev/null and standard output into a file.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/expected_banner.h"
#include "tests/e2e/expected_report_line.h"

namespace moltvane_test {

std::string program_path();

// In a child about to start the program: every signal back to its default
// action and none blocked, so that what the test's own parent ignored (a
// shell ignores SIGINT and SIGQUIT for a job it starts in the background)
// does not reach the program.
void reset_signals_for_program();
std::string e2e_directory();  // tests/e2e

// A directory under the system's temporary directory, removed at the end.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

struct RunOptions {
  std::vector<std::string> arguments;
  std::string directory;
  std::string program = program_path();
  int stdout_fd = -1;  // -1: standard output into a file that is read back
  std::string stdin_file = "/dev/null";
  std::optional<uid_t> as_user{};  // uid (and gid) to run under
  int timeout_seconds = 10;
};

struct RunResult {
  bool timed_out = false;
  bool exited = false;  // ended by exit, not by a signal
  int exit_code = -1;
  int signal = 0;
  std::string output;  // standard output's bytes
};

RunResult run_program(const RunOptions& options);

// The arguments whose command tail is `tail` as DOS stores it: the first
// blank is the one that precedes every argument, the others separate them.
std::vector<std::string> arguments_for_tail(const std::string& tail);

// \r, \n, \t, \\ and \xHH escapes as the cases table writes them.
std::string unescape(std::string_view text);

// `text` with each @BANNER@ of the cases table replaced by kBanner, and each
// @FIRST_HELP_PAGE@ by the lines of expected::kFirstHelpPage.
std::string with_fixed_texts(std::string_view text);

// Whether `actual` is `expected` with each @PLACE@ standing for HHHH:HHHH
// (upper-case hex digits); the places found are appended to `places`.
bool matches_with_places(std::string_view expected, std::string_view actual,
                         std::vector<std::string>* places = nullptr);

// What a directory holds: each entry's type, and the bytes and modification
// time of its regular files.
using DirectorySnapshot = std::map<std::string, std::string>;
DirectorySnapshot snapshot(const std::string& directory);

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

// A caller file of 18 CR LF lines whose twelfth line is `level`.
std::string caller_file(std::string_view level);

// The program's first lines on a redirected standard output.
inline const std::string& kBanner = expected::kRedirectedBanner;

// The output of a run that ends with the report of `message`, its place
// written as @PLACE@ for matches_with_places.
inline std::string banner_and_report(std::string_view message) {
  return kBanner + "\r\n" + expected::report_line(message, "@PLACE@") + "\r\n";
}

}  // namespace moltvane_test
