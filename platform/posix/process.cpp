// DOS process services and standard handles on Linux.
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/pc.h"
#include "platform/posix/command_tail_area.h"
#include "platform/posix/display.h"
#include "platform/posix/output_buffer.h"
#include "platform/posix/terminal.h"

// The start of the program's image in memory, set by the linker.
extern "C" const char __executable_start[];

namespace posix_port {
namespace {

CommandTailArea tail_area = command_tail_area(0, nullptr);
bool break_checking_on = false;

// Handle 1 as DOS's console device would take a byte: onto the screen when
// standard output is the terminal drawn on, else into whatever it is. Both
// go out in few writes (flush_output).
void write_to_standard_output(uint8_t byte) {
  if (screen_fd() == 1) {
    teletype(byte);
  } else {
    standard_output_buffer().append(static_cast<char>(byte));
  }
}

// Whether standard input and output are the terminal was found at the start;
// asking again would cost a system call each, a good part of a whole run.
bool is_terminal(uint16_t handle) {
  if (handle == 0) return keyboard_fd() == 0;
  if (handle == 1) return screen_fd() == 1;
  return ::isatty(handle);
}

}  // namespace

void set_command_tail_area(const CommandTailArea& area) { tail_area = area; }

}  // namespace posix_port

namespace pc {

// A DOS recent enough for every service the runtime asks of it.
DosVersion dos_version() { return DosVersion{.major = 5, .minor = 0}; }

uint8_t command_tail_byte(uint8_t index) {
  return index < posix_port::tail_area.size() ? posix_port::tail_area[index]
                                              : 0x0D;
}

// Linux has no Ctrl-Break checking; the setting is only kept.
bool break_checking() { return posix_port::break_checking_on; }
void set_break_checking(bool on) { posix_port::break_checking_on = on; }

// Critical errors come back from the file calls as data; there is no
// handler to install.
void install_critical_error_handler(DosVersion) {}
void restore_critical_error_handler() {}

void terminate(uint8_t code) {
  posix_port::restore_terminal_and_exit(code, posix_port::cut_off_note());
}

void terminate_dos1() { posix_port::restore_terminal_and_exit(0); }

CodePlace code_place(const void* return_address) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(return_address) -
                           reinterpret_cast<uintptr_t>(__executable_start);
  return CodePlace{.segment = static_cast<uint16_t>(offset >> 16),
                   .offset = static_cast<uint16_t>(offset)};
}

bool device_information(uint16_t handle, uint16_t& info) {
  struct stat found;
  if (::fstat(handle, &found) != 0) return false;
  if (posix_port::is_terminal(handle)) {
    info = pc::device_info::kConsoleWord;
  } else if (S_ISCHR(found.st_mode)) {
    const bool null_device =
        major(found.st_rdev) == 1 && minor(found.st_rdev) == 3;
    info = null_device ? pc::device_info::kNulWord
                       : pc::device_info::kOtherCharacterDeviceWord;
  } else {
    info = pc::device_info::kFileOnDriveCWord;
  }
  return true;
}

// A failed write to a POSIX file loses the byte, like a full disk: there
// is no critical error to report.
uint16_t write_stdout_bytes(const uint8_t* bytes, uint16_t count, DosStatus&) {
  for (uint16_t i = 0; i < count; ++i) {
    posix_port::write_to_standard_output(bytes[i]);
  }
  return count;
}

DosStatus console_out_byte(uint8_t byte) {
  posix_port::write_to_standard_output(byte);
  return DosStatus{};
}

int16_t read_stdin_byte() {
  posix_port::flush_output();
  for (;;) {
    uint8_t byte = 0;
    const ssize_t length = ::read(0, &byte, 1);
    if (length == 1) return byte;
    if (length == 0) return -1;
    if (errno == EINTR) {
      posix_port::redraw_if_taken_again();
      continue;
    }
    if (errno == EAGAIN) {
      struct pollfd wait_for_input = {0, POLLIN, 0};
      ::poll(&wait_for_input, 1, -1);
      continue;
    }
    return 0;  // a failed read yields some byte, as on DOS
  }
}

}  // namespace pc
