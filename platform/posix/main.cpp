// The Linux program: its own two command lines (usage and version), or the
// command tail from the arguments, the terminal, then the run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "level_check/program.h"
#include "platform/posix/command_tail_area.h"
#include "platform/posix/terminal.h"
#include "platform/posix/usage_and_version.h"

namespace {

// Handles 0 to 2 always name something, so that no file opened later takes
// one of their numbers; a missing one is the null device. One question for
// all three: poll marks a descriptor that is not open with POLLNVAL.
void fill_missing_standard_handles() {
  struct pollfd handles[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (::poll(handles, 3, 0) < 0) return;
  for (int fd = 0; fd <= 2; ++fd) {
    if ((handles[fd].revents & POLLNVAL) == 0) continue;
    const int null_device = ::open("/dev/null", O_RDWR);
    if (null_device >= 0 && null_device != fd) {
      ::dup2(null_device, fd);
      ::close(null_device);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  fill_missing_standard_handles();
  // A write to a closed pipe loses the byte and the run goes on.
  ::signal(SIGPIPE, SIG_IGN);
  if (posix_port::answer_usage_or_version(argc, argv)) return 0;
  posix_port::set_command_tail_area(
      posix_port::command_tail_area(argc - 1, argv + 1));
  posix_port::open_terminal();
  level_check::run_moltvane();
}
