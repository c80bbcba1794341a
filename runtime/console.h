// The console: the program's texts on the PC text screen, or as plain bytes
// on a redirected standard output.
//
// The screen is a text window (rows 1 to rows - 1, all columns) above a
// reserved bottom row that print output never scrolls. Rows and columns are
// 1-based. Every character and every blanked cell gets attribute 07h, and
// the cursor is hidden from the first use of the screen to the end of the
// run.
#pragma once

#include <stdint.h>

#include "runtime/test_hooks.h"
#include "runtime/text.h"

namespace runtime {

// Start of the run: surveys the display without changing it and decides
// whether standard output and standard input are redirected.
void console_setup();

// End of the run: when the screen was used, shows the cursor again where the
// last output left it, in its start-up shape.
void console_restore();

// Writes `text` at the cursor, after a line end when it does not fit on the
// rest of the line.
void print_text(TextRef text);

// As print_text, then a line end.
void print_line(TextRef text);

// Blanks the whole screen and puts the cursor at row 1, column 1.
void clear_screen();

// Moves the cursor. A row outside 1 to rows or a column outside 1 to columns
// raises "Illegal function call".
void locate(int16_t row, int16_t column);

// After a line end that the error report wrote through DOS: moves the
// logical cursor to the next line without touching the display.
void advance_cursor_line();

// Standard output (handle 1) and standard input (handle 0) are not the
// console. Fixed by console_setup.
bool output_redirected();
bool input_redirected();

#if MOLTVANE_TEST_HOOKS
// For the tests, in their builds only (runtime/test_hooks.h): the programs
// have none of this and always take the fast paths.

// A text is written byte by byte, the general form, unless it takes one of
// two fast paths: a text without control bytes that fits on the rest of the
// screen's row is stored as one run of cells, and one on a redirected
// standard output is written at once.
struct WriteTextPaths {
  bool fast_paths = true;      // false: every text byte by byte
  uint32_t texts_by_byte = 0;  // texts written byte by byte, counted up
};
extern WriteTextPaths write_text_paths;

// The logical cursor: row and column from 1, the column columns + 1 while a
// wrap is pending; and the column of a redirected standard output.
struct ConsoleCursor {
  uint8_t row;
  uint8_t column;
  uint16_t output_column;
};
ConsoleCursor console_cursor();
#endif

}  // namespace runtime
