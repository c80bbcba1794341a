// build/host/moltvane gathers its standard output and sends it in few
// writes: what it wrote must be out whenever it waits for input, and when a
// signal ends it; a full pipe is waited for while it has a reader.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/named_cases.h"
#include "tests/posix/program_run.h"

namespace moltvane_test {
namespace {

using named_cases::PrintTo;
using Clock = std::chrono::steady_clock;

// The program in `directory` with no terminal, standard output on a pipe the
// test reads and standard input on a pipe the test writes, or from
// `stdin_file` and into `stdout_file` when those are given.
struct RunningProgram {
  pid_t pid = -1;
  int input = -1;   // the test's end of standard input's pipe
  int output = -1;  // the test's end of standard output's pipe

  // `stdout_fd`, when given, is standard output instead of the test's pipe.
  RunningProgram(const std::string& directory,
                 const std::vector<std::string>& arguments,
                 const std::string& stdout_file = "", int ignored_signal = 0,
                 int stdout_fd = -1) {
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
      if (stdout_fd >= 0) {
        ::dup2(stdout_fd, 1);
      } else if (stdout_file.empty()) {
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
    if (stdout_fd >= 0) {
      ::close(output);
      output = -1;
    }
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

  // Whether the program ends within ten seconds; its wait status goes to
  // `status`. A program still running then is killed by the destructor.
  bool ends_within_ten_seconds(int& status) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

// A pipe whose writing end is non-blocking and which is full: a write to it
// fails with EAGAIN until its reader takes bytes out.
struct FullPipe {
  int reader = -1;
  int writer = -1;
  size_t filled = 0;  // bytes in it

  FullPipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    reader = ends[0];
    writer = ends[1];
    ::fcntl(writer, F_SETPIPE_SZ, 4096);
    ::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) | O_NONBLOCK);
    const std::string chunk(4096, 'f');
    for (size_t size : {chunk.size(), size_t{1}}) {
      for (;;) {
        const ssize_t written = ::write(writer, chunk.data(), size);
        if (written <= 0) break;
        filled += static_cast<size_t>(written);
      }
    }
  }
  ~FullPipe() {
    close_writer();
    close_reader();
  }
  bool full() const {
    return filled > 0 && ::write(writer, "x", 1) < 0 && errno == EAGAIN;
  }
  void close_writer() {
    if (writer >= 0) ::close(writer);
    writer = -1;
  }
  void close_reader() {
    if (reader >= 0) ::close(reader);
    reader = -1;
  }
  // Everything until the pipe ends (or ten seconds pass).
  std::string drain() {
    std::string bytes;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      struct pollfd ready = {reader, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t length = ::read(reader, chunk, sizeof chunk);
      if (length <= 0) break;
      bytes.append(chunk, static_cast<size_t>(length));
    }
    return bytes;
  }
};

// Runs whose standard output is a full non-blocking pipe: the caller file,
// the arguments, the keys on standard input, and the exit code.
struct FullPipeCase {
  const char* name;
  std::string caller;
  std::vector<std::string> arguments;
  std::string keys;
  int exit_code;
};

const FullPipeCase kFullPipeCases[] = {
    // All output goes when the run ends.
    {"verdict", caller_file("100"), {"100"}, "", 1},
    // Each page goes before the wait for a key on standard input.
    {"help_pages", "", {"?"}, "xy", 0},
};

class FullPipeTest : public testing::TestWithParam<FullPipeCase> {
 protected:
  // The program running in a node of `run` with standard output on `pipe`.
  std::unique_ptr<RunningProgram> start(const FullPipeCase& run,
                                        FullPipe& pipe) {
    put_caller_file(run);
    auto program = std::make_unique<RunningProgram>(node_.path(), run.arguments,
                                                    "", 0, pipe.writer);
    pipe.close_writer();
    for (const char key : run.keys) program->type(key);
    return program;
  }
  // The bytes of the same run with standard output into a file.
  std::string output_into_a_file(const FullPipeCase& run) {
    put_caller_file(run);
    TemporaryDirectory input;
    write_file(input.file("keys"), run.keys);
    const RunResult result = run_program({.arguments = run.arguments,
                                          .directory = node_.path(),
                                          .stdin_file = input.file("keys")});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, run.exit_code);
    return result.output;
  }
  void put_caller_file(const FullPipeCase& run) {
    if (!run.caller.empty()) write_file(node_.file("USERINFO.DAT"), run.caller);
  }
  TemporaryDirectory node_;
};

// A reader that takes its time (longer than any wait for room could be
// meant to last) and then reads everything gets every byte, and the run
// keeps its exit code.
TEST_P(FullPipeTest, SlowReaderGetsEveryByte) {
  const FullPipeCase& run = GetParam();
  const std::string expected = output_into_a_file(run);
  ASSERT_FALSE(expected.empty());
  FullPipe pipe;
  ASSERT_TRUE(pipe.full());
  auto program = start(run, pipe);
  ASSERT_GT(program->pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const std::string bytes = pipe.drain();
  int status = 0;
  ASSERT_TRUE(program->ends_within_ten_seconds(status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), run.exit_code);
  ASSERT_GE(bytes.size(), pipe.filled);
  EXPECT_EQ(bytes.substr(pipe.filled), expected);
}

// A reader that closes the pipe while the program waits for room: the rest
// is dropped and the run ends, with its exit code.
TEST_P(FullPipeTest, ReaderGoneEndsTheRunWithItsExitCode) {
  const FullPipeCase& run = GetParam();
  FullPipe pipe;
  ASSERT_TRUE(pipe.full());
  auto program = start(run, pipe);
  ASSERT_GT(program->pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pipe.close_reader();
  int status = 0;
  ASSERT_TRUE(program->ends_within_ten_seconds(status))
      << "the program waits on a pipe nobody reads";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), run.exit_code);
}

// A reader that never reads holds the run, but a signal still ends it.
TEST_P(FullPipeTest, SignalEndsARunWaitingForRoom) {
  const FullPipeCase& run = GetParam();
  FullPipe pipe;
  ASSERT_TRUE(pipe.full());
  auto program = start(run, pipe);
  ASSERT_GT(program->pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(program->pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(program->ends_within_ten_seconds(status))
      << "SIGTERM did not end a run waiting for room";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Runs, FullPipeTest, testing::ValuesIn(kFullPipeCases),
                         named_cases::by_name);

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
