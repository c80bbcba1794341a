// The BIOS keyboard on a terminal in raw mode: bytes the terminal sends are
// gathered and decoded into keystrokes, one at a time.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/pc.h"
#include "platform/posix/display.h"
#include "platform/posix/key_decoder.h"
#include "platform/posix/terminal.h"

namespace posix_port {
namespace {

using Clock = std::chrono::steady_clock;

// How long "is a key waiting" may wait for input, so that a wait loop does
// not hold a whole processor.
constexpr int kPollMilliseconds = 10;
// How long the rest of an escape sequence may take to arrive before what
// came is taken as it stands (a lone ESC is then the Esc key).
constexpr auto kSequenceWait = std::chrono::milliseconds(50);

struct KeyboardInput {
  std::vector<uint8_t> bytes;
  Clock::time_point last_arrival;
  bool key_ready = false;
  pc::Keystroke key{};
};
KeyboardInput input;

// The terminal hung up: end as the hang-up signal ends the run.
[[noreturn]] void terminal_gone() {
  ::raise(SIGHUP);
  restore_terminal_and_exit(0);
}

// Takes what the terminal sends within `milliseconds`.
void gather(int milliseconds) {
  const int fd = keyboard_fd();
  if (fd < 0) {
    ::poll(nullptr, 0, milliseconds);
    return;
  }
  struct pollfd ready = {fd, POLLIN, 0};
  if (::poll(&ready, 1, milliseconds) <= 0) return;
  if ((ready.revents & POLLIN) == 0) terminal_gone();
  uint8_t chunk[64];
  const ssize_t length = ::read(fd, chunk, sizeof chunk);
  if (length > 0) {
    input.bytes.insert(input.bytes.end(), chunk, chunk + length);
    input.last_arrival = Clock::now();
  } else if (length == 0 || (errno != EINTR && errno != EAGAIN)) {
    terminal_gone();
  }
}

bool decode_waiting_key() {
  if (input.key_ready) return true;
  if (input.bytes.empty()) return false;
  const bool more_may_follow =
      Clock::now() - input.last_arrival < kSequenceWait;
  const DecodedKey decoded = decode_key(input.bytes.data(), input.bytes.size(),
                                        more_may_follow, terminal_uses_utf8());
  if (!decoded.complete) return false;
  input.bytes.erase(input.bytes.begin(),
                    input.bytes.begin() + static_cast<long>(decoded.consumed));
  input.key = decoded.key;
  input.key_ready = true;
  return true;
}

}  // namespace
}  // namespace posix_port

namespace pc {

bool key_waiting(bool) {
  posix_port::redraw_if_taken_again();
  posix_port::flush_output();
  if (posix_port::decode_waiting_key()) return true;
  posix_port::gather(posix_port::kPollMilliseconds);
  return posix_port::decode_waiting_key();
}

Keystroke read_key(bool enhanced) {
  while (!key_waiting(enhanced)) {
  }
  posix_port::input.key_ready = false;
  return posix_port::input.key;
}

void flush_and_wait_key() {
  posix_port::flush_output();
  const int fd = posix_port::keyboard_fd();
  if (fd < 0) {
    read_stdin_byte();  // DOS reads the key from standard input
    return;
  }
  ::tcflush(fd, TCIFLUSH);
  posix_port::input.bytes.clear();
  posix_port::input.key_ready = false;
  read_key(true);
}

// An AT-class machine with an enhanced keyboard: the runtime then uses the
// enhanced keyboard functions.
uint8_t machine_model() { return 0xFC; }
uint8_t keyboard_status_byte() { return 0x10; }

}  // namespace pc
