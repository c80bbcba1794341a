/*
 * Looks a lone argument up in a small table and, on an exact match, builds the text paired with it
 * and writes it straight to descriptor 1; otherwise the caller goes on with the command line.
 */
#include "platform/posix/usage_and_version.h"

#include <errno.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "level_check/version.h"

namespace posix_port {
namespace {

constexpr std::string_view kUsage =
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

std::string usage() { return std::string(kUsage); }
std::string version_line() {
  return std::string("moltvane ") + level_check::texts::kVersion + "\n";
}

struct OwnCommandLine {
  std::string_view argument;
  // Called only after a match, so the table stays constexpr and no string is built for other
  // command lines.
  std::string (*text)();
};

constexpr OwnCommandLine kOwnCommandLines[] = {
    {"--help", usage},
    {"--version", version_line},
};

// The whole text, as far as standard output takes it: a closed pipe or a
// full disk loses the rest, and the run still ends with exit code 0.
void write_out(const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count =
        ::write(1, text.data() + written, text.size() - written);
    // Interrupted before any byte was taken: the same rest is tried again.
    if (count < 0 && errno == EINTR) continue;
    // Zero ends the loop too, since `written` would not advance.
    if (count <= 0) return;
    written += static_cast<size_t>(count);
  }
}

}  // namespace

bool answer_usage_or_version(int argc, const char* const* argv) {
  // Also keeps a null argv[1] (argc 1) out of the comparison below.
  if (argc != 2) return false;
  for (const OwnCommandLine& own : kOwnCommandLines) {
    // Compares whole contents, case included: "--helpx" and "--HELP" do not match.
    if (argv[1] == own.argument) {
      write_out(own.text());
      return true;
    }
  }
  return false;
}

}  // namespace posix_port
