// The terminal the program runs on: found at the start, put into raw mode
// for the keyboard, drawn on with VT100/xterm sequences, and put back as it
// was found at every end of the run.
//
// The screen is standard output when it is a terminal, else /dev/tty; with
// neither there is no terminal and nothing is drawn. The keyboard is
// standard input when it is a terminal.
//
// Rows and columns are 0-based, as in platform/pc.h.
#pragma once

#include <stdint.h>

#include <string_view>

namespace posix_port {

// Finds the terminal, measures it and puts the keyboard into raw mode (no
// echo, no line editing, no signal keys), and installs the signal handlers:
// every signal that would end the process puts the terminal back first and
// then ends it as that signal; SIGTSTP puts the terminal back and stops the
// process; SIGCONT takes the terminal again (raw mode, hidden cursor).
void open_terminal();

// Whether the terminal was taken again after a stop since the last call;
// what the terminal shows is then not known any more.
bool terminal_taken_again();
// Forgets the cursor, colours, scrolling region and cursor visibility that
// the terminal was known to have, so that the next drawing sends them all.
void forget_terminal_state();

// The screen's file descriptor, or -1 when there is no terminal to draw on.
int screen_fd();
// Standard input's descriptor when it is a terminal, else -1.
int keyboard_fd();
// The terminal's size as found at the start (80 by 25 without a terminal).
int terminal_rows();
int terminal_columns();
// Whether the terminal's character set is UTF-8 (from the locale).
bool terminal_uses_utf8();
// Puts the terminal back (modes, colours, scrolling region, cursor shown at
// its resting place), then writes `closing_line` to standard error, and ends
// the process with `code`.
[[noreturn]] void restore_terminal_and_exit(uint8_t code,
                                            std::string_view closing_line = {});

// Drawing. Each call appends to an output buffer that `flush_output`
// sends; the terminal's cursor, colours and scrolling region are tracked so
// that only changes are sent.
namespace vt {

void move_to(int row, int column);
void set_attribute(uint8_t attribute);
// Sends one cell's glyph at the terminal's cursor, which then moves right.
void put_glyph(uint8_t byte);
void erase_to_line_end();
void erase_display();
// Rows top to bottom, inclusive, scroll; the rest of the screen stays.
void set_scroll_region(int top, int bottom);
void reset_scroll_region();
// Moves the cursor down one row, scrolling the region at its bottom row.
void index_down();
void set_cursor_visible(bool visible);
void bell();
// Where the cursor is left when the run ends: the display's cursor.
void set_resting_cursor(int row, int column);

}  // namespace vt

// Sends what the program wrote and has not sent yet: the drawing on the
// screen, then standard output's bytes. Called before every wait for a key
// or for standard input and at every end of the run (signal ends too), so
// that nothing waits unseen while the program waits.
void flush_output();

}  // namespace posix_port
