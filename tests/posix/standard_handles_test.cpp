// build/host/moltvane started with a standard handle not open: the handle is
// the null device for the run, as if it had been redirected from NUL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/posix/program_run.h"

namespace moltvane_test {
namespace {

// Runs the program for the help pages with no terminal, standard input not
// open and standard output into `output`; the exit code.
int help_with_standard_input_closed(const std::string& directory,
                                    const std::string& output) {
  const pid_t child = ::fork();
  if (child == 0) {
    reset_signals_for_program();
    ::setsid();
    const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, 1);
    ::close(file);
    ::close(0);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    const std::string program = program_path();
    ::execl(program.c_str(), program.c_str(), "?", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardHandlesTest, ClosedStandardInputIsTheNullDevice) {
  TemporaryDirectory node;
  const RunResult from_null =
      run_program({.arguments = {"?"}, .directory = node.path()});
  ASSERT_TRUE(from_null.exited);

  const std::string output = node.file("stdout");
  EXPECT_EQ(help_with_standard_input_closed(node.path(), output), 0);
  // The first wait finds no byte and ends the run, as with input from NUL.
  EXPECT_EQ(read_file(output), from_null.output);
  EXPECT_EQ(from_null.output.find("Hope this helps."), std::string::npos);
}

}  // namespace
}  // namespace moltvane_test
