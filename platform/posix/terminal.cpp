#include "platform/posix/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/posix/cp437_glyphs.h"
#include "platform/posix/output_buffer.h"
#include "platform/posix/restore_sequence.h"

namespace posix_port {
namespace {

constexpr int kFallbackRows = 25;
constexpr int kFallbackColumns = 80;
// The signals whose default action ends the process (the real-time signals
// too, with a terminal: see for_each_end_signal): each puts the terminal back,
// then ends the process as that signal, so that the parent sees the same
// status. SIGPIPE is ignored by the program and stays so.
constexpr int kEndSignals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
};

struct Terminal {
  int screen = -1;
  int keyboard = -1;
  int rows = kFallbackRows;
  int columns = kFallbackColumns;
  bool utf8 = true;
  int raw_fd = -1;  // the descriptor whose modes were changed
  struct termios saved_modes {};
  struct termios raw_modes {};
  TerminalChanges changes;
  // What the terminal is known to show; -1 for not known.
  int cursor_row = -1;
  int cursor_column = -1;
  int attribute = -1;
  int region_top = -1;
  int region_bottom = -1;
  int cursor_visible = -1;
  OutputBuffer pending{-1};  // drawing not yet sent to the screen
};
Terminal terminal;
// Set when the terminal was taken again after a stop; the display is then
// drawn anew (terminal_taken_again).
volatile sig_atomic_t taken_again = 0;

// The real-time signals end a process by default too, but are handled only
// while the run has a terminal to put back. Without one, such a signal (which
// nothing sends this program in practice) would lose only output not yet
// sent, and their 33 handlers would cost a tenth of a redirected run's
// start-up.
bool handles_real_time_signals() {
  return terminal.screen >= 0 || terminal.keyboard >= 0;
}

template <typename Action>
void for_each_end_signal(Action action) {
  for (int signal_number : kEndSignals) action(signal_number);
  if (!handles_real_time_signals()) return;
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX;
       ++signal_number) {
    action(signal_number);
  }
}

// Every signal this file handles: the end signals, SIGTSTP and SIGCONT.
sigset_t handled_signals() {
  sigset_t set;
  ::sigemptyset(&set);
  for_each_end_signal(
      [&set](int signal_number) { ::sigaddset(&set, signal_number); });
  ::sigaddset(&set, SIGTSTP);
  ::sigaddset(&set, SIGCONT);
  return set;
}

// UTF-8 unless the locale names another character set.
bool locale_is_utf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = ::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    return ::strcasestr(value, "utf-8") != nullptr ||
           ::strcasestr(value, "utf8") != nullptr;
  }
  return true;
}

void enter_raw_mode(int fd) {
  if (::tcgetpgrp(fd) != ::getpgrp()) return;  // not in the foreground
  if (::tcgetattr(fd, &terminal.saved_modes) != 0) return;
  struct termios raw = terminal.saved_modes;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminal.raw_modes = raw;
  // Known before the modes change, so that a signal arriving in between
  // still puts the saved modes back.
  terminal.raw_fd = fd;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) terminal.raw_fd = -1;
}

void put_back_modes() {
  if (terminal.raw_fd >= 0) {
    ::tcsetattr(terminal.raw_fd, TCSANOW, &terminal.saved_modes);
  }
}

void send_restore_sequence(bool interrupted) {
  if (terminal.screen < 0) return;
  char sequence[64];
  const size_t length = restore_sequence(terminal.changes, interrupted,
                                         sequence, sizeof sequence);
  write_all(terminal.screen, sequence, length, RoomWait::kUpToASecond);
}

// After a stop, once the run is in the foreground again: raw mode, and the
// cursor hidden again if the run had hidden it. Safe in a signal handler;
// the display is drawn anew outside it.
void take_terminal_again() {
  if (terminal.raw_fd < 0 || ::tcgetpgrp(terminal.raw_fd) != ::getpgrp()) {
    return;
  }
  ::tcsetattr(terminal.raw_fd, TCSANOW, &terminal.raw_modes);
  if (terminal.screen < 0 || !terminal.changes.drawn) return;
  if (terminal.cursor_visible == 0) {
    constexpr char kHideCursor[] = "\x1b[?25l";
    write_all(terminal.screen, kHideCursor, sizeof kHideCursor - 1,
              RoomWait::kUpToASecond);
  }
  taken_again = 1;
}

void on_end_signal(int signal_number) {
  const int saved_errno = errno;
  standard_output_buffer().send_from_signal_handler();
  terminal.pending.send_from_signal_handler();
  send_restore_sequence(true);
  put_back_modes();
  // End the way the signal would have ended the process: blocked while this
  // handler runs, it strikes as soon as the handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  errno = saved_errno;
}

void on_stop_signal(int);

// Installs `handler` for `signal_number`; the action it replaces goes to
// `previous` when that is given.
void install_handler(int signal_number, void (*handler)(int),
                     struct sigaction* previous = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = handled_signals();
  // SIGCONT comes while SIGTSTP's handler waits to be continued.
  if (handler == on_stop_signal) ::sigdelset(&action.sa_mask, SIGCONT);
  ::sigaction(signal_number, &action, previous);
}

void on_stop_signal(int) {
  const int saved_errno = errno;
  send_restore_sequence(true);
  put_back_modes();
  // Stop as SIGTSTP would have stopped the process, right here.
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  sigset_t stop;
  ::sigemptyset(&stop);
  ::sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // Continued (or never stopped: the kernel does not stop a process group
  // that no shell controls).
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  install_handler(SIGTSTP, on_stop_signal);
  take_terminal_again();
  errno = saved_errno;
}

void on_continue_signal(int) {
  const int saved_errno = errno;
  take_terminal_again();
  errno = saved_errno;
}

// One system call per signal, since a run is short: the handler goes in and
// the action it replaced comes back. A signal ignored from the start (as
// under nohup) is ignored again at once; the signals stay blocked meanwhile,
// and setting an ignored action drops one that came in that time.
void install_signal_handlers() {
  const sigset_t signals = handled_signals();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &signals, &before);
  auto install_unless_ignored = [](int signal_number, void (*handler)(int)) {
    struct sigaction previous {};
    install_handler(signal_number, handler, &previous);
    if (previous.sa_handler == SIG_IGN) {
      ::sigaction(signal_number, &previous, nullptr);
    }
  };
  for_each_end_signal([&](int signal_number) {
    install_unless_ignored(signal_number, on_end_signal);
  });
  install_unless_ignored(SIGTSTP, on_stop_signal);
  install_unless_ignored(SIGCONT, on_continue_signal);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void append(std::string_view bytes) {
  if (terminal.screen < 0) return;
  terminal.pending.append(bytes.data(), bytes.size());
  terminal.changes.drawn = true;
}

void append_number(int value) { append(std::to_string(value)); }

}  // namespace

void open_terminal() {
  if (::isatty(1)) {
    terminal.screen = 1;
  } else {
    terminal.screen = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (::isatty(0)) terminal.keyboard = 0;
  terminal.pending.set_fd(terminal.screen);
  if (terminal.screen >= 0) {
    struct winsize size {};
    if (::ioctl(terminal.screen, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
        size.ws_col > 0) {
      terminal.rows = size.ws_row;
      terminal.columns = size.ws_col;
    }
  }
  terminal.utf8 = locale_is_utf8();
  install_signal_handlers();
  // Keys typed during the run are not echoed onto the drawn screen, also
  // when standard input is redirected and the keyboard is not read.
  if (terminal.keyboard >= 0) {
    enter_raw_mode(terminal.keyboard);
  } else if (terminal.screen >= 0) {
    enter_raw_mode(terminal.screen);
  }
}

int screen_fd() { return terminal.screen; }
int keyboard_fd() { return terminal.keyboard; }
int terminal_rows() { return terminal.rows; }
int terminal_columns() { return terminal.columns; }
bool terminal_uses_utf8() { return terminal.utf8; }

bool terminal_taken_again() {
  if (taken_again == 0) return false;
  taken_again = 0;
  return true;
}

void forget_terminal_state() {
  // What the restore sequence left: default colours, no scrolling region.
  terminal.cursor_row = -1;
  terminal.cursor_column = -1;
  terminal.attribute = -1;
  terminal.region_top = -1;
  terminal.region_bottom = -1;
  terminal.changes.region_set = false;
  terminal.cursor_visible = -1;
}

void restore_terminal_and_exit(uint8_t code, std::string_view closing_line) {
  // Output may wait long for room: a signal can still end the run then.
  flush_output();
  const sigset_t signals = handled_signals();
  ::sigprocmask(SIG_BLOCK, &signals, nullptr);
  send_restore_sequence(false);
  put_back_modes();
  if (!closing_line.empty()) {
    write_all(2, closing_line.data(), closing_line.size(),
              RoomWait::kUpToASecond);
  }
  ::_exit(code);
}

void flush_output() {
  terminal.pending.send();
  standard_output_buffer().send();
}

namespace vt {

void move_to(int row, int column) {
  if (row == terminal.cursor_row && column == terminal.cursor_column) return;
  append("\x1b[");
  append_number(row + 1);
  append(";");
  append_number(column + 1);
  append("H");
  terminal.cursor_row = row;
  terminal.cursor_column = column;
}

void set_attribute(uint8_t attribute) {
  if (attribute == terminal.attribute) return;
  terminal.attribute = attribute;
  // The PC's colour numbers (blue 1, red 4) in ANSI's order (red 1, blue 4).
  static constexpr char kAnsiColour[8] = {'0', '4', '2', '6',
                                          '1', '5', '3', '7'};
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  append("\x1b[0");
  if (foreground != 7) {
    append(";3");
    append(std::string_view(&kAnsiColour[foreground], 1));
  }
  if (background != 0) {
    append(";4");
    append(std::string_view(&kAnsiColour[background], 1));
  }
  if ((attribute & 0x08) != 0) append(";1");
  if ((attribute & 0x80) != 0) append(";5");
  append("m");
  terminal.changes.colours_changed = attribute != 0x07;
}

void put_glyph(uint8_t byte) {
  char glyph[4];
  const size_t length = cp437_glyph(byte, terminal.utf8, glyph);
  append(std::string_view(glyph, length));
  if (terminal.cursor_column < 0) return;
  ++terminal.cursor_column;
  // After the last column the terminal waits to wrap; say nothing of where
  // its cursor is until it is placed again.
  if (terminal.cursor_column >= terminal.columns) {
    terminal.cursor_row = -1;
    terminal.cursor_column = -1;
  }
}

void erase_to_line_end() { append("\x1b[K"); }

void erase_display() { append("\x1b[2J"); }

void set_scroll_region(int top, int bottom) {
  if (top == terminal.region_top && bottom == terminal.region_bottom) return;
  append("\x1b[");
  append_number(top + 1);
  append(";");
  append_number(bottom + 1);
  append("r");
  terminal.region_top = top;
  terminal.region_bottom = bottom;
  terminal.changes.region_set = true;
  // Setting a region homes the cursor.
  terminal.cursor_row = 0;
  terminal.cursor_column = 0;
}

void reset_scroll_region() {
  if (terminal.region_top < 0) return;
  append("\x1b[r");
  terminal.region_top = -1;
  terminal.region_bottom = -1;
  terminal.changes.region_set = false;
  terminal.cursor_row = 0;
  terminal.cursor_column = 0;
}

void index_down() {
  append(
      "\x1b"
      "D");
  if (terminal.cursor_row < 0) return;
  const int bottom =
      terminal.region_bottom >= 0 ? terminal.region_bottom : terminal.rows - 1;
  if (terminal.cursor_row != bottom) ++terminal.cursor_row;
}

void set_cursor_visible(bool visible) {
  if (terminal.cursor_visible == static_cast<int>(visible)) return;
  append(visible ? "\x1b[?25h" : "\x1b[?25l");
  terminal.cursor_visible = visible;
}

void bell() { append("\x07"); }

void set_resting_cursor(int row, int column) {
  terminal.changes.resting_row = row;
  terminal.changes.resting_column = column;
}

}  // namespace vt
}  // namespace posix_port
