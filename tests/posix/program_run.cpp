/*
 * Runs the program as a child process and supplies what the tests put around a run: directories,
 * files, expected texts and comparisons. run_program forks, sets up signals, session, descriptors,
 * directory and user in the child, and polls in the parent until the child ends or its time is up.
 * Expected output from the cases table goes through unescape, then with_fixed_texts, and is
 * compared by matches_with_places. Taking a snapshot of a directory before and after a run shows
 * whether the program changed it.
 */
#include "tests/posix/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/e2e/expected_help_page.h"

namespace moltvane_test {

// The program under test; tests/memcheck.sh names another link of it.
void reset_signals_for_program() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::signal(signal_number, SIG_DFL);  // fails harmlessly for KILL and STOP
  }
  // An exec keeps the mask of blocked signals just as it keeps ignored ones, so resetting the
  // actions alone would not be enough.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::string program_path() {
  // A variable that is set but empty counts as not set, and the path built in is used.
  const char* named = ::getenv("MOLTVANE_PROGRAM");
  return named != nullptr && *named != '\0' ? named : MOLTVANE_PROGRAM;
}
std::string e2e_directory() { return MOLTVANE_E2E_DIRECTORY; }

TemporaryDirectory::TemporaryDirectory() {
  // mkdtemp writes the name it chose over the six X's, so the pattern has to be a string that can
  // be changed.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "moltvane-test-XXXXXX")
          .string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  // Open to other users, for the runs under another uid.
  ::chmod(pattern.c_str(), 0755);
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // Taking an error code keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryDirectory::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

RunResult run_program(const RunOptions& options) {
  // The output goes to a directory of its own, so that it does not show up in a snapshot of the
  // directory the program runs in.
  TemporaryDirectory output_directory;
  const std::string output_path = output_directory.file("stdout");
  // A descriptor passed in stays the caller's: it is neither closed nor read back here.
  const int output_fd =
      options.stdout_fd >= 0
          ? options.stdout_fd
          : ::open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output_fd < 0) throw std::runtime_error("cannot create stdout file");

  std::vector<std::string> argv_text = {options.program};
  argv_text.insert(argv_text.end(), options.arguments.begin(),
                   options.arguments.end());
  // The pointers are taken only after argv_text is complete, since a growing vector would move its
  // strings. execv needs the null pointer at the end.
  std::vector<char*> argv;
  for (std::string& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  // The child reports a failed set-up by its exit code: 124 for standard input, 126 for the
  // directory, 125 for the user and 127 for the exec. A test sees these as exit_code.
  if (child == 0) {
    reset_signals_for_program();
    ::setsid();  // no controlling terminal: the screen is invisible
    const int null_device = ::open("/dev/null", O_RDWR);
    // Opened before the chdir and the change of user, so a relative path still counts from the
    // test's own directory and is read with the test's rights.
    const int input = ::open(options.stdin_file.c_str(), O_RDONLY);
    if (input < 0) ::_exit(124);
    ::dup2(input, 0);
    ::dup2(output_fd, 1);
    ::dup2(null_device, 2);
    if (::chdir(options.directory.c_str()) != 0) ::_exit(126);
    if (options.as_user) {
      // The order matters: once the uid is given up, the process may no longer change its groups
      // or gid.
      if (::setgroups(0, nullptr) != 0 || ::setgid(*options.as_user) != 0 ||
          ::setuid(*options.as_user) != 0) {
        ::_exit(125);
      }
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (options.stdout_fd < 0) ::close(output_fd);

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  // waitpid has no time limit of its own, so the loop asks every 2 ms and kills the child after
  // the deadline.
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // The other fields keep their defaults, exited false and exit_code -1, because a status
      // caused by our own kill says nothing about the program.
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!result.timed_out) {
    result.exited = WIFEXITED(status);
    result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  // Read only after the child was reaped, so all it wrote is in the file. A run that timed out
  // still yields what it had written.
  if (options.stdout_fd < 0) result.output = read_file(output_path);
  return result;
}

std::vector<std::string> arguments_for_tail(const std::string& tail) {
  std::vector<std::string> arguments;
  if (tail.empty()) return arguments;
  // Only the one blank that DOS puts first is dropped; a second blank already marks an empty
  // argument, so "  100" gives "" and "100".
  const size_t start = tail[0] == ' ' ? 1 : 0;
  std::string argument;
  // The loop goes one past the end to push the last argument too, so " 100 " gives "100" and "",
  // and " " gives one empty argument.
  for (size_t i = start; i <= tail.size(); ++i) {
    if (i == tail.size() || tail[i] == ' ') {
      arguments.push_back(argument);
      argument.clear();
    } else {
      argument += tail[i];
    }
  }
  return arguments;
}

std::string unescape(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    const char kind = text[++i];
    switch (kind) {
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'x':
        // For \x41 the index stands on the x; the two digits after it give 0x41 and are then
        // skipped. Digits that are not hex make stoi throw.
        bytes += static_cast<char>(
            std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      // This turns a doubled backslash into one; any other unknown escape just loses its
      // backslash.
      default:
        bytes += kind;
        break;
    }
  }
  return bytes;
}

namespace {

std::string first_help_page() {
  std::string page;
  for (const char* line : expected::kFirstHelpPage) {
    page += line;
    page += "\r\n";
  }
  return page;
}

std::string replaced(std::string_view text, std::string_view token,
                     const std::string& by) {
  std::string expanded;
  // The search goes on behind each token, so the text put in is not searched again.
  for (size_t at; (at = text.find(token)) != std::string_view::npos;) {
    expanded += text.substr(0, at);
    expanded += by;
    text.remove_prefix(at + token.size());
  }
  expanded += text;
  return expanded;
}

}  // namespace

std::string with_fixed_texts(std::string_view text) {
  return replaced(replaced(text, "@BANNER@", kBanner), "@FIRST_HELP_PAGE@",
                  first_help_page());
}

bool matches_with_places(std::string_view expected, std::string_view actual,
                         std::vector<std::string>* places) {
  constexpr std::string_view kPlace = "@PLACE@";
  constexpr size_t kPlaceLength = 9;  // HHHH:HHHH
  size_t at = 0;
  for (;;) {
    // Each round compares the literal text up to the next marker and then checks nine characters
    // as a place. For "at @PLACE@\r\n" against "at 0123:ABCD\r\n", 3 bytes match, the place ends
    // at 12, and the last 2 bytes reach 14, the full length.
    const size_t marker = expected.find(kPlace);
    const std::string_view literal = expected.substr(0, marker);
    if (actual.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    if (marker == std::string_view::npos) return at == actual.size();
    const std::string_view place = actual.substr(at, kPlaceLength);
    if (place.size() != kPlaceLength) return false;
    for (size_t i = 0; i < kPlaceLength; ++i) {
      const char digit = place[i];
      const bool hex =
          (digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F');
      if (i == 4 ? digit != ':' : !hex) return false;
    }
    // Places are added as they are found, so a comparison that fails later may already have added
    // some.
    if (places != nullptr) places->emplace_back(place);
    at += kPlaceLength;
    expected.remove_prefix(marker + kPlace.size());
  }
}

DirectorySnapshot snapshot(const std::string& directory) {
  DirectorySnapshot entries;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    struct stat found;
    // lstat describes a link itself and not its target. An entry that cannot be examined is left
    // out.
    if (::lstat(entry.path().c_str(), &found) != 0) continue;
    std::ostringstream description;
    description << "mode " << std::oct << found.st_mode << std::dec;
    // Only regular files are opened, because reading a FIFO would block and a device might never
    // end.
    if (S_ISREG(found.st_mode)) {
      description << " mtime " << found.st_mtim.tv_sec << "."
                  << found.st_mtim.tv_nsec << " bytes "
                  << read_file(entry.path().string());
    }
    entries[name] = description.str();
  }
  return entries;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened reads as an empty string, without an error.
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string caller_file(std::string_view level) {
  std::string bytes;
  for (int line = 1; line <= 18; ++line) {
    bytes += line == 12 ? std::string(level) : "LINE " + std::to_string(line);
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace moltvane_test
