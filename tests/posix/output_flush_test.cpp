// build/host/moltvane gathers its standard output and sends it in few
// writes: what it wrote must be out whenever it waits for input, and when a
// signal ends it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/posix/program_run.h"

namespace moltvane_test {
namespace {

using Clock = std::chrono::steady_clock;

// The program in `directory` with no terminal, standard output on a pipe the
// test reads and standard input on a pipe the test writes, or from
// `stdin_file` and into `stdout_file` when those are given.
struct RunningProgram {
  pid_t pid = -1;
  int input = -1;   // the test's end of standard input's pipe
  int output = -1;  // the test's end of standard output's pipe

  RunningProgram(const std::string& directory,
                 const std::vector<std::string>& arguments,
                 const std::string& stdout_file = "", int ignored_signal = 0) {
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) return;
    std::vector<std::string> argv_text = {program_path()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
      reset_signals_for_program();
      if (ignored_signal != 0) ::signal(ignored_signal, SIG_IGN);
      ::setsid();
      ::dup2(in_pipe[0], 0);
      if (stdout_file.empty()) {
        ::dup2(out_pipe[1], 1);
      } else {
        const int file =
            ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(file, 1);
      }
      const int null_device = ::open("/dev/null", O_RDWR);
      ::dup2(null_device, 2);
      for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) {
        ::close(fd);
      }
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    input = in_pipe[1];
    output = out_pipe[0];
  }

  ~RunningProgram() {
    if (input >= 0) ::close(input);
    if (output >= 0) ::close(output);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Reads standard output until `text` has come (or with an empty `text`
  // until the pipe ends), the pipe ends or ten seconds pass; everything read
  // is appended to `seen`.
  bool read_until(std::string_view text, std::string& seen) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (text.empty() || seen.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      struct pollfd ready = {output, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t length = ::read(output, chunk, sizeof chunk);
      if (length <= 0) return text.empty();
      seen.append(chunk, static_cast<size_t>(length));
    }
    return true;
  }

  void type(char key) { ASSERT_EQ(::write(input, &key, 1), 1); }

  // The wait status once the program has ended.
  int wait_for_end() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
};

// Each help page is out on standard output while its wait reads standard
// input, and the bytes are those of a run with all the keys typed ahead.
TEST(OutputFlushTest, EachWaitForStandardInputFollowsAllOutputBeforeIt) {
  TemporaryDirectory node;
  TemporaryDirectory input_directory;
  write_file(input_directory.file("keys"), "xy");
  const RunResult typed_ahead =
      run_program({.arguments = {"?"},
                   .directory = node.path(),
                   .stdin_file = input_directory.file("keys")});
  ASSERT_TRUE(typed_ahead.exited);

  RunningProgram program(node.path(), {"?"});
  ASSERT_GT(program.pid, 0);
  std::string seen;
  ASSERT_TRUE(program.read_until("Press any key\r\n", seen))
      << "the first page did not come while the program waited: "
      << testing::PrintToString(seen);
  EXPECT_EQ(seen.find("Hope this helps."), std::string::npos);
  program.type('x');
  ASSERT_TRUE(program.read_until("Hope this helps.", seen));
  ASSERT_TRUE(program.read_until("Press any key\r\n", seen))
      << "the second page did not come while the program waited: "
      << testing::PrintToString(seen);
  program.type('y');
  EXPECT_TRUE(program.read_until("", seen));
  const int status = program.wait_for_end();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(seen, typed_ahead.output);
}

// Whether `pid` has the file `path` open.
bool has_open(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == path) {
      return true;
    }
  }
  return false;
}

class EndSignalFlushTest : public testing::TestWithParam<int> {};

// A caller file of 64 GB of zero bytes (one empty item, stored sparse) keeps
// the program reading long after it printed the banner; the signal comes
// while it reads.
TEST_P(EndSignalFlushTest, SendsTheOutputWrittenBeforeTheSignal) {
  TemporaryDirectory node;
  const std::string caller = node.file("USERINFO.DAT");
  write_file(caller, "");
  ASSERT_EQ(::truncate(caller.c_str(), off_t{64} << 30), 0);
  const std::string output = node.file("stdout");

  RunningProgram program(node.path(), {"100"}, output);
  ASSERT_GT(program.pid, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!has_open(program.pid, caller) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(has_open(program.pid, caller)) << "the file was never opened";
  ::kill(program.pid, GetParam());
  const int status = program.wait_for_end();

  ASSERT_TRUE(WIFSIGNALED(status)) << "the program ended before the signal";
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_EQ(read_file(output), kBanner);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalFlushTest,
                         testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// A signal ignored when the program starts (as under nohup) stays ignored;
// the others still end it.
TEST(IgnoredSignalTest, StaysIgnoredWhileTheOthersStillEndTheRun) {
  TemporaryDirectory node;
  const std::string caller = node.file("USERINFO.DAT");
  write_file(caller, "");
  ASSERT_EQ(::truncate(caller.c_str(), off_t{64} << 30), 0);

  RunningProgram program(node.path(), {"100"}, node.file("stdout"), SIGHUP);
  ASSERT_GT(program.pid, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!has_open(program.pid, caller) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(has_open(program.pid, caller)) << "the file was never opened";
  ::kill(program.pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(::waitpid(program.pid, nullptr, WNOHANG), 0)
      << "an ignored SIGHUP ended the run";
  ::kill(program.pid, SIGTERM);
  const int status = program.wait_for_end();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace moltvane_test
