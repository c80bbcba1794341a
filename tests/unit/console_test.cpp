// The console on the simulated PC: fitting and wrapping, scrolling with the
// reserved bottom row, clearing, cursor placement, control bytes, the bytes
// on a redirected standard output, the geometry chosen at the start, and the
// display state (palette, layout, cursor shape) during and after the run.
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"
#include "tests/unit/screen_expectations.h"
#include "tests/unit/service_run.h"

namespace {

using named_cases::PrintTo;
using runtime::clear_screen;
using runtime::locate;
using runtime::print_line;
using runtime::print_text;
using service_run::literal;
using service_run::run_services;
using unit::cell;
using unit::expect_cursor_at;
using unit::expect_screen;
using unit::padded;

// Repeats 0 to 9, so the character at index i is i modulo 10 and a lost or doubled byte shifts the
// rest visibly. Since 80 is a multiple of ten, the part of digits(100) that wraps after 80 columns
// starts with 0 again.
std::string digits(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

// ---------------------------------------------------------------------------
// Fitting a text on the line and the deferred wrap
// ---------------------------------------------------------------------------

struct ScreenCase {
  // Names the generated test. GoogleTest needs these names to be unique within one instantiation.
  const char* name;
  std::function<void()> operations;  // after clear_screen
  // Expected text from row 1 downwards. A case lists rows as far as its last one with text, with
  // an empty string for a blank row in between.
  std::vector<std::string> rows;
  int cursor_row;
  // Counted from 1, and 81 is a valid expectation on an 80-column row: the last column has been
  // written but the move to the next row is still pending.
  int cursor_column;
};

class PrintOnScreen : public testing::TestWithParam<ScreenCase> {};

// Clearing first gives each case the same blank screen with the cursor at home. The cursor is
// checked after the whole run, so the case also shows that the end of the run leaves a pending
// wrap at column 81 instead of carrying it out.
TEST_P(PrintOnScreen, PlacesTextAndCursor) {
  const ScreenCase& c = GetParam();
  const sim::Result r = run_services(sim::Machine{}, [&c] {
    clear_screen();
    c.operations();
  });
  EXPECT_EQ(r.exit_code, 0);
  expect_screen(r, c.rows);
  expect_cursor_at(r, c.cursor_row, c.cursor_column);
}

// A text that does not fit in the rest of the row is moved to a new row as a whole; one that
// starts in column 1 is written there however long it is and wraps as its bytes reach the edge.
// The room left is the width less the columns already used, so it is 80 - (column - 1).
INSTANTIATE_TEST_SUITE_P(
    Fitting, PrintOnScreen,
    testing::Values(ScreenCase{"ten_bytes_at_column_75_start_a_new_row",
                               [] {
                                 // Columns 75 to 80 leave room for six bytes. Ten do not fit, so
                                 // row 3 stays empty and the text ends on row 4 with the cursor at
                                 // column 11.
                                 locate(3, 75);
                                 print_text("ABCDEFGHIJ");
                               },
                               {"", "", "", "ABCDEFGHIJ"},
                               4,
                               11},
                    ScreenCase{"ten_bytes_at_column_71_fit_exactly",
                               [] {
                                 // Columns 71 to 80 are exactly ten, so the text stays on row 3
                                 // and the cursor rests at 81. This is the boundary of the fit
                                 // test: equal still fits.
                                 locate(3, 71);
                                 print_text("ABCDEFGHIJ");
                               },
                               {"", "", std::string(70, ' ') + "ABCDEFGHIJ"},
                               3,
                               81},
                    ScreenCase{
                        "a_row_of_80_then_a_line_end_leaves_no_empty_row",
                        [] {
                          // The full row leaves its wrap pending, and the line end uses up that
                          // wrap. Had the wrap been done at once, the line end would have added an
                          // empty row and "next" would stand on row 3.
                          print_line(literal(digits(80)));
                          print_line("next");
                        },
                        {digits(80), "next"},
                        3,
                        1},
                    ScreenCase{"a_row_of_80_then_more_text_starts_the_next_row",
                               [] {
                                 // No column is left after 80 bytes, so the next text, being
                                 // longer than zero, gets a line end first and starts at row 2,
                                 // column 1.
                                 print_text(literal(digits(80)));
                                 print_text("more");
                               },
                               {digits(80), "more"},
                               2,
                               5},
                    ScreenCase{"empty_text_after_a_full_row_adds_no_line_end",
                               [] {
                                 // A text of zero bytes fits even where zero columns are left, so
                                 // it must not trigger the line end that a longer text would cause
                                 // here.
                                 print_text(literal(digits(80)));
                                 print_text("");
                               },
                               {digits(80)},
                               1,
                               81},
                    ScreenCase{"print_text_then_print_line_share_a_row",
                               [] {
                                 print_text("Version ");
                                 print_line("1.2");
                               },
                               {"Version 1.2"},
                               2,
                               1},
                    ScreenCase{"print_line_of_nothing_is_only_a_line_end",
                               [] {
                                 // The first empty print_line only ends the row of "abc"; the
                                 // second one finds the cursor at column 1 of row 2 and leaves
                                 // that row blank.
                                 print_text("abc");
                                 print_line("");
                                 print_line("");
                                 print_line("x");
                               },
                               {"abc", "", "x"},
                               4,
                               1},
                    ScreenCase{"hundred_bytes_wrap_after_80",
                               [] { print_line(literal(digits(100))); },
                               {digits(80), digits(100).substr(80)},
                               3,
                               1},
                    ScreenCase{"crlf_in_a_text_gives_an_empty_row",
                               [] { print_line("a\r\nb"); },
                               {"a", "", "b"},
                               4,
                               1}),
    named_cases::by_name);

// The same fit rule with a width of 40, which shows that the width comes from the machine and not
// from a constant 80.
TEST(PrintOnScreen, FitsAgainstFortyColumns) {
  sim::Machine m;
  m.mode = 1;
  m.columns = 40;
  const sim::Result r = run_services(m, [] {
    clear_screen();
    locate(2, 36);
    print_text("ABCDEF");  // 6 > 40 - 35: a new row
    locate(5, 35);
    print_text("ABCDEF");  // fills columns 35 to 40
    // The row is full and the cursor is at 41. The empty text changes nothing, and the 50 digits
    // that follow then need a new row: 40 go on row 6, ten on row 7, and the line end leaves the
    // cursor on row 8.
    print_text("");
    print_line(literal(digits(50)));
  });
  EXPECT_EQ(r.row_text(2), padded("", 40));
  EXPECT_EQ(r.row_text(3), padded("ABCDEF", 40));
  EXPECT_EQ(r.row_text(5), std::string(34, ' ') + "ABCDEF");
  EXPECT_EQ(r.row_text(6), digits(40));
  EXPECT_EQ(r.row_text(7), padded(digits(50).substr(40), 40));
  expect_cursor_at(r, 8, 1);
}

// ---------------------------------------------------------------------------
// Scrolling and the reserved bottom row
// ---------------------------------------------------------------------------

// A screen whose row r holds the letter 'A' + r - 1 in attribute 1Eh, used
// without clearing so that the moved rows can be told apart.
sim::Machine lettered_screen(int columns = 80, int rows = 25) {
  // Each row has its own letter, so after a scroll the letter found in a row tells which row it
  // came from: 'X' belongs to row 24 and 'Y' to row 25.
  sim::Machine m;
  m.columns = static_cast<uint8_t>(columns);
  m.rows = static_cast<uint8_t>(rows);
  // Forty-three rows have to be paired with an adapter for which the console accepts them. With a
  // refused geometry it would set a 25-row mode, and the prepared rows would be gone.
  if (rows == 43) m.adapter = runtime::Adapter::Ega;
  // Attribute 1Eh differs from the 07h of cells the console writes or blanks, so a moved cell can
  // be told from a rewritten one.
  m.initial_cells = unit::lettered_rows(columns, rows, 0x1E);
  return m;
}

std::string row_of(char letter, int columns = 80) {
  return std::string(static_cast<std::size_t>(columns), letter);
}

// Both column bounds are counted from 1 and are part of the checked range.
void expect_row_attributes(const sim::Result& r, int row, int first_column,
                           int last_column, uint8_t attribute) {
  for (int column = first_column; column <= last_column; ++column) {
    EXPECT_EQ(cell(r, row, column).attribute, attribute)
        << "row " << row << " column " << column;
  }
}

// The window is rows 1 to 24. It moves up by one row, so row r ends with the letter of row r + 1,
// which is 'A' + r, and the old row 1 is lost. "last" was written on row 24 and is therefore found
// on row 23.
TEST(Scrolling, LineEndOnWindowBottomMovesWindowUpAndKeepsBottomRow) {
  const sim::Result r = run_services(lettered_screen(), [] {
    locate(24, 1);
    print_line("last");
  });
  for (int row = 1; row <= 22; ++row) {
    EXPECT_EQ(r.row_text(row), row_of(static_cast<char>('A' + row)))
        << "row " << row;
    // The scroll has to move attributes together with characters; the moved rows still show 1Eh.
    expect_row_attributes(r, row, 1, 80, 0x1E);
  }
  EXPECT_EQ(r.row_text(23), "last" + row_of('X').substr(4));
  // Four cells were rewritten by the text and carry 07h. The other 76 were only moved and keep the
  // attribute they had.
  expect_row_attributes(r, 23, 1, 4, 0x07);
  expect_row_attributes(r, 23, 5, 80, 0x1E);
  EXPECT_EQ(r.row_text(24), padded(""));
  expect_row_attributes(r, 24, 1, 80, 0x07);
  EXPECT_EQ(r.row_text(25), row_of('Y'));
  expect_row_attributes(r, 25, 1, 80, 0x1E);
  expect_cursor_at(r, 24, 1);
}

// The text itself stays on row 25. Its line end cannot go to a row below, so the cursor goes to
// the window's last row, and the window scrolls to make that row blank.
TEST(Scrolling, LineEndOnReservedBottomRowGoesToWindowBottomAndScrolls) {
  const sim::Result r = run_services(lettered_screen(), [] {
    locate(25, 1);
    print_line("bottom");
  });
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(r.row_text(row), row_of(static_cast<char>('A' + row)))
        << "row " << row;
  }
  EXPECT_EQ(r.row_text(24), padded(""));
  expect_row_attributes(r, 24, 1, 80, 0x07);
  EXPECT_EQ(r.row_text(25), "bottom" + row_of('Y').substr(6));
  expect_cursor_at(r, 24, 1);
}

// With 60 lines and a window of 24 rows the last line end leaves row 24 blank, so rows 1 to 23
// hold the last 23 lines: 60 - 23 + 1 = 38 is the first one still visible. The status text on row
// 25 has to survive all the scrolls in between.
TEST(Scrolling, ReservedBottomRowNeverScrolls) {
  const sim::Result r = run_services(sim::Machine{}, [] {
    clear_screen();
    locate(25, 1);
    print_text("status");
    locate(1, 1);
    for (int line = 1; line <= 60; ++line) {
      print_line(literal("line " + std::to_string(line)));
    }
  });
  std::vector<std::string> rows;
  for (int line = 38; line <= 60; ++line) {
    rows.push_back("line " + std::to_string(line));
  }
  rows.push_back("");
  rows.push_back("status");
  expect_screen(r, rows);
  expect_cursor_at(r, 24, 1);
}

// Ten bytes do not fit in the six columns left on row 25. The line end put before them scrolls the
// window, which brings the 'X' row to row 23, and the text goes whole to the new row 24. Nothing
// is written on row 25.
TEST(Scrolling, TextThatDoesNotFitOnReservedBottomRowGoesToWindowBottom) {
  const sim::Result r = run_services(lettered_screen(), [] {
    locate(25, 75);
    print_text("ABCDEFGHIJ");
  });
  EXPECT_EQ(r.row_text(23), row_of('X'));
  EXPECT_EQ(r.row_text(24), padded("ABCDEFGHIJ"));
  EXPECT_EQ(r.row_text(25), row_of('Y'));
  expect_cursor_at(r, 24, 11);
}

// Starting in column 1, the 100 bytes are not moved but split: 80 fill row 25, and byte 81 carries
// out the pending wrap, which scrolls the window and continues on row 24. The remaining 20 bytes
// leave the cursor at column 21.
TEST(Scrolling, DeferredWrapFromReservedBottomRowContinuesOnWindowBottom) {
  const sim::Result r = run_services(lettered_screen(), [] {
    locate(25, 1);
    print_text(literal(digits(100)));
  });
  EXPECT_EQ(r.row_text(23), row_of('X'));
  EXPECT_EQ(r.row_text(24), padded(digits(100).substr(80)));
  EXPECT_EQ(r.row_text(25), digits(80));
  expect_cursor_at(r, 24, 21);
}

// Here the wrap happens inside the window. The 80 digits written on row 24 move up to row 23, the
// old row 23 with its 'W' moves to row 22, and the last 20 digits go on the fresh row 24.
TEST(Scrolling, DeferredWrapOnWindowBottomScrolls) {
  const sim::Result r = run_services(lettered_screen(), [] {
    locate(24, 1);
    print_text(literal(digits(100)));
  });
  EXPECT_EQ(r.row_text(22), row_of('W'));
  EXPECT_EQ(r.row_text(23), digits(80));
  EXPECT_EQ(r.row_text(24), padded(digits(100).substr(80)));
  EXPECT_EQ(r.row_text(25), row_of('Y'));
  expect_cursor_at(r, 24, 21);
}

// The reserved row follows the height of the screen, so the window here is rows 1 to 42. Row 41
// shows the tail of the old row 42, whose letter is 'A' + 41 = 'j', and row 43 keeps 'A' + 42.
TEST(Scrolling, FortyThreeRowScreenKeepsRowFortyThree) {
  const sim::Result r = run_services(lettered_screen(80, 43), [] {
    locate(42, 1);
    print_line("x");
  });
  EXPECT_EQ(r.rows, 43);
  EXPECT_EQ(r.row_text(1), row_of('B'));
  EXPECT_EQ(r.row_text(41), "x" + row_of('j').substr(1));
  EXPECT_EQ(r.row_text(42), padded(""));
  EXPECT_EQ(r.row_text(43), row_of(static_cast<char>('A' + 42)));
  expect_cursor_at(r, 42, 1);
}

// ---------------------------------------------------------------------------
// Clearing
// ---------------------------------------------------------------------------

struct GeometryCase {
  const char* name;
  uint8_t mode;
  uint8_t columns;
  uint8_t rows;
  runtime::Adapter adapter;
};

class ClearScreen : public testing::TestWithParam<GeometryCase> {};

// Two ways to clear are held to the same result: the call, and a form feed inside a text. Both
// start from the same prepared machine in separate runs, so one cannot profit from what the other
// left behind.
TEST_P(ClearScreen, BlanksEveryRowInFillAttributeAndHomesCursor) {
  const GeometryCase& c = GetParam();
  sim::Machine m;
  m.mode = c.mode;
  m.columns = c.columns;
  m.rows = c.rows;
  m.adapter = c.adapter;
  // The machine counts its cursor from 0, while locate and the expectations count from 1. This
  // start place is away from home, so the cursor has to be moved by the clearing.
  m.cursor_row = 7;
  m.cursor_column = 12;
  // No cell is blank at the start and the attribute is an unusual one, so a row or an edge that
  // the clearing misses shows up.
  m.initial_cells = unit::filled_cells(c.columns, c.rows, 'Z', 0x4F);
  for (const bool by_form_feed : {false, true}) {
    SCOPED_TRACE(by_form_feed ? "form feed" : "clear_screen");
    const sim::Result r = run_services(m, [by_form_feed] {
      if (by_form_feed) {
        // Moves away from row 1, column 1 so that the form feed has to bring the cursor home
        // itself.
        locate(9, 9);
        print_text("\x0C");
      } else {
        clear_screen();
      }
    });
    EXPECT_EQ(r.rows, c.rows);
    EXPECT_EQ(r.columns, c.columns);
    expect_screen(r, {});
    expect_cursor_at(r, 1, 1);
    // The geometries of this table are usable as found. A mode set would also blank the screen and
    // so hide a clearing that does nothing.
    EXPECT_EQ(r.mode_sets, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, ClearScreen,
    testing::Values(
        GeometryCase{"colour_80x25", 3, 80, 25, runtime::Adapter::Vga},
        GeometryCase{"colour_40x25", 1, 40, 25, runtime::Adapter::Vga},
        GeometryCase{"mono_80x25", 7, 80, 25, runtime::Adapter::Monochrome},
        GeometryCase{"ega_80x43", 3, 80, 43, runtime::Adapter::Ega},
        GeometryCase{"vga_80x50", 3, 80, 50, runtime::Adapter::Vga}),
    named_cases::by_name);

// ---------------------------------------------------------------------------
// Placing the cursor
// ---------------------------------------------------------------------------

struct LocateCase {
  const char* name;
  uint8_t columns;
  uint8_t rows;
  // Row and column are 16 bits wide so that values beyond a byte can be passed. Cut to a byte, 281
  // would become 25 and 257 would become 1, and both would look like valid positions.
  int16_t row;
  int16_t column;
  bool accepted;
};

class Locate : public testing::TestWithParam<LocateCase> {};

// The mode has to agree with the width: mode 1 is a 40-column text mode and mode 3 an 80-column
// one. No adapter is chosen here, so the 43-row cases rely on the default machine's adapter taking
// that height.
sim::Machine machine_with_geometry(uint8_t columns, uint8_t rows) {
  sim::Machine m;
  m.columns = columns;
  m.rows = rows;
  m.mode = columns == 40 ? 1 : 3;
  return m;
}

// With standard output redirected the report goes there and leaves the
// screen alone, so the screen and cursor show what locate changed.
TEST_P(Locate, AcceptsScreenPositionsAndRefusesOthersWithError5) {
  const LocateCase& c = GetParam();
  sim::Machine m = machine_with_geometry(c.columns, c.rows);
  m.stdout_device = sim::kDiskFile;
  const sim::Result r = run_services(m, [&c] {
    clear_screen();
    // Sets a known position, different from home, before the position under test. A refused call
    // must leave the cursor here, which then serves as the starting point of the report.
    locate(5, 10);
    locate(c.row, c.column);
  });
  // The exit code is 0 for a refused position as well, because a reported error also ends the run
  // with 0. What tells the two outcomes apart is the text on standard output.
  EXPECT_EQ(r.exit_code, 0);
  expect_screen(r, {});
  if (c.accepted) {
    EXPECT_EQ(r.stdout_bytes, "");
    expect_cursor_at(r, c.row, c.column);
  } else {
    EXPECT_EQ(service_run::reported_message(r), "Illegal function call")
        << r.stdout_bytes;
    // The cursor stayed at 5,10 until the report's two line ends.
    expect_cursor_at(r, 7, 1);
  }
}

// The limits are those of the screen in use, not fixed numbers: column 41 is refused at 40
// columns, and row 43 is accepted on a 43-row screen. The reserved bottom row counts as a valid
// place although the window ends above it. Zero and negative values are refused, as counting
// starts at 1.
INSTANTIATE_TEST_SUITE_P(
    Limits, Locate,
    testing::Values(
        LocateCase{"reserved_row", 80, 25, 25, 1, true},
        LocateCase{"reserved_row_last_column", 80, 25, 25, 80, true},
        LocateCase{"window_bottom", 80, 25, 24, 80, true},
        LocateCase{"home", 80, 25, 1, 1, true},
        LocateCase{"prompt_place", 80, 25, 23, 30, true},
        LocateCase{"row_26", 80, 25, 26, 1, false},
        LocateCase{"row_0", 80, 25, 0, 1, false},
        LocateCase{"column_0", 80, 25, 1, 0, false},
        LocateCase{"column_81", 80, 25, 1, 81, false},
        LocateCase{"negative_row", 80, 25, -1, 1, false},
        LocateCase{"row_256", 80, 25, 256, 1, false},
        LocateCase{"column_257", 80, 25, 1, 257, false},
        LocateCase{"row_281_wraps_to_25_in_a_byte", 80, 25, 281, 1, false},
        LocateCase{"forty_columns_last", 40, 25, 25, 40, true},
        LocateCase{"forty_columns_41", 40, 25, 1, 41, false},
        LocateCase{"tall_screen_row_43", 80, 43, 43, 80, true},
        LocateCase{"tall_screen_row_44", 80, 43, 44, 1, false}),
    named_cases::by_name);

// The arguments are checked before the console prepares the display. If the preparation came
// first, a refused call would already have hidden the cursor, loaded a palette or moved the
// cursor, and the counters below would not be zero.
TEST(Locate, RefusedAsFirstScreenUseLeavesDisplayUntouched) {
  sim::Machine m;
  m.stdout_device = sim::kDiskFile;
  m.cursor_row = 3;
  m.cursor_column = 4;
  m.initial_cells = unit::filled_cells(80, 25, 'Q', 0x1E);
  const sim::Result r = run_services(m, [] { locate(0, 1); });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.row_text(1), std::string(80, 'Q'));
  EXPECT_TRUE(r.all_attributes_are(0x1E));
  EXPECT_EQ(r.cursor_position_sets, 0);
  EXPECT_EQ(r.cursor_shape_sets, 0);
  EXPECT_EQ(r.palette_loads, 0);
  // The start position 3,4 is counted from 0, which is 4,5 in the counting from 1 used here.
  expect_cursor_at(r, 4, 5);
  EXPECT_EQ(r.cursor_shape, 0x0607);
}

// ---------------------------------------------------------------------------
// Control bytes on the screen
// ---------------------------------------------------------------------------

struct ControlCase {
  const char* name;
  int16_t row;
  int16_t column;
  // Held as a std::string and passed on through literal, so a case may have more than one byte, as
  // the CR LF case does.
  std::string bytes;
  int end_row;
  int end_column;
};

class ControlBytes : public testing::TestWithParam<ControlCase> {};

// The screen starts full of 'Q' in 1Eh and is not cleared, so that any cell
// the byte writes shows.
TEST_P(ControlBytes, MoveTheCursorAsTheTableSays) {
  const ControlCase& c = GetParam();
  sim::Machine m;
  m.initial_cells = unit::filled_cells(80, 25, 'Q', 0x1E);
  pc::Cursor display_cursor{};
  const sim::Result r = run_services(m, [&] {
    locate(c.row, c.column);
    print_text(literal(c.bytes));
    // Has to be read while the run is still going, since the end of the run moves the display
    // cursor and restores its start-up shape. It shows that the byte moved the real cursor at once
    // and not only the console's own position.
    display_cursor = pc::cursor(0);
  });
  // The display's row and column are counted from 0, those of the table from 1.
  EXPECT_EQ(display_cursor.row + 1, c.end_row);
  EXPECT_EQ(display_cursor.column + 1, c.end_column);
  // The hidden shape that the console uses during a run. Here locate was the first use of the
  // screen, so hiding the cursor does not depend on a clear_screen.
  EXPECT_EQ(display_cursor.shape, 0x2707);
  expect_cursor_at(r, c.end_row, c.end_column);
  // None of these writes or blanks a cell.
  EXPECT_TRUE(r.all_attributes_are(0x1E));
  // These bytes are acted on by the console itself. One passed on to the console output, as the
  // bell is, could move the cursor a second time.
  EXPECT_EQ(r.console_output, "");
}

// CR and LF each count as a full line break, so the pair moves down two rows. Right and left step
// across row ends inside the window, as from 10,80 to 11,1, but stop at its corners, while up and
// down stop at rows 1 and 24. On row 25 the arrows stay within the row, and only a line break or
// VT leads out of it.
INSTANTIATE_TEST_SUITE_P(
    Moves, ControlBytes,
    testing::Values(
        ControlCase{"cr", 3, 10, "\r", 4, 1},
        ControlCase{"lf", 3, 10, "\n", 4, 1},
        ControlCase{"cr_lf_two_breaks", 3, 10, "\r\n", 5, 1},
        ControlCase{"vt_to_window_top", 10, 5, "\x0B", 1, 1},
        ControlCase{"vt_from_reserved_row", 25, 7, "\x0B", 1, 1},
        ControlCase{"right", 10, 5, "\x1C", 10, 6},
        ControlCase{"right_from_last_column_to_next_row", 10, 80, "\x1C", 11,
                    1},
        ControlCase{"right_on_window_bottom_stays", 24, 80, "\x1C", 24, 80},
        ControlCase{"right_on_reserved_row_stays", 25, 80, "\x1C", 25, 80},
        ControlCase{"right_on_reserved_row", 25, 5, "\x1C", 25, 6},
        ControlCase{"left", 10, 5, "\x1D", 10, 4},
        ControlCase{"left_from_column_1_to_row_above", 10, 1, "\x1D", 9, 80},
        ControlCase{"left_on_window_top_stays", 1, 1, "\x1D", 1, 1},
        ControlCase{"left_on_reserved_row_stays", 25, 1, "\x1D", 25, 1},
        ControlCase{"up", 10, 5, "\x1E", 9, 5},
        ControlCase{"up_on_window_top_stays", 1, 5, "\x1E", 1, 5},
        ControlCase{"up_on_reserved_row_stays", 25, 5, "\x1E", 25, 5},
        ControlCase{"down", 10, 5, "\x1F", 11, 5},
        ControlCase{"down_on_window_bottom_stays", 24, 5, "\x1F", 24, 5},
        ControlCase{"down_on_reserved_row_stays", 25, 5, "\x1F", 25, 5}),
    named_cases::by_name);

// Tab stops are eight columns apart: 1, 9, 17 and so on up to 81. The number of blanks is the next
// stop less the start column, so column 12 gives 17 - 12 = 5, and a start on a stop, such as 9,
// gives a full eight.
struct TabCase {
  int16_t column;
  int blanks;
  int end_column;
};

TEST(ControlBytes, TabWritesBlanksUpToTheNextStop) {
  for (const TabCase& c :
       {TabCase{1, 8, 9}, TabCase{9, 8, 17}, TabCase{8, 1, 9},
        TabCase{12, 5, 17}, TabCase{73, 8, 81}, TabCase{80, 1, 81}}) {
    // The screen is filled and not cleared, because on a blank screen the blanks that a tab writes
    // could not be seen.
    sim::Machine m;
    m.initial_cells = unit::filled_cells(80, 25, 'Q', 0x1E);
    const sim::Result r = run_services(m, [&c] {
      locate(3, c.column);
      print_text("\t");
    });
    SCOPED_TRACE(c.column);
    std::string expected(80, 'Q');
    // Builds the expected row by blanking just the cells from the start column up to the stop; the
    // 'Q's on both sides must remain.
    expected.replace(static_cast<std::size_t>(c.column - 1),
                     static_cast<std::size_t>(c.blanks),
                     static_cast<std::size_t>(c.blanks), ' ');
    EXPECT_EQ(r.row_text(3), expected);
    for (int column = 1; column <= 80; ++column) {
      // The stop itself is excluded: a tab from column 1 blanks columns 1 to 8 and leaves column 9
      // as it was.
      const bool blanked = column >= c.column && column < c.column + c.blanks;
      EXPECT_EQ(cell(r, 3, column).attribute, blanked ? 0x07 : 0x1E)
          << "column " << column;
    }
    // From column 73 or 80 the tab ends at 81 and the cursor is still on row 3. A tab that fills
    // the row leaves the wrap pending, just as text does.
    expect_cursor_at(r, 3, c.end_column);
  }
}

// One text from column 1 is never preceded by a line end, so its bytes meet
// the pending wrap themselves.
TEST(ControlBytes, TabAfterAFullRowStartsTheNextRow) {
  // The digits leave the cursor at 81. The tab first carries out the wrap, then writes eight
  // blanks from column 1 of row 2, so 'x' lands in column 9 and the cursor in column 10.
  const sim::Result r = run_services(sim::Machine{}, [] {
    clear_screen();
    print_text(literal(digits(80) + "\tx"));
  });
  expect_screen(r, {digits(80), "        x"});
  expect_cursor_at(r, 2, 10);
}

// The bell byte is handed to the console output to be sounded. It stores no character and takes no
// column on the screen, unlike on a redirected output, where it counts as one.
TEST(ControlBytes, BellGoesToTheConsoleOutputAndDoesNotMove) {
  const sim::Result r = run_services(sim::Machine{}, [] {
    clear_screen();
    locate(10, 5);
    print_text("\a");
  });
  EXPECT_EQ(r.console_output, "\a");
  EXPECT_EQ(r.stdout_bytes, "");
  expect_screen(r, {});
  expect_cursor_at(r, 10, 5);
}

TEST(ControlBytes, OtherLowBytesAreStoredAsCharacters) {
  // Built from a list of characters because the first byte is zero; a string made from a C literal
  // would end there and be empty.
  const std::string bytes = {'\x00', '\x01', '\x06', '\x08', '\x0E', '\x1B'};
  const sim::Result r = run_services(sim::Machine{}, [&bytes] {
    clear_screen();
    locate(10, 5);
    print_text(literal(bytes));
  });
  // Six bytes from column 5 fill columns 5 to 10. The backspace, 08h, is among them and is stored
  // like the others; if it moved back, the cursor would not end at column 11.
  EXPECT_EQ(r.row_text(10), padded(std::string(4, ' ') + bytes));
  EXPECT_TRUE(r.all_attributes_are(0x07));
  expect_cursor_at(r, 10, 11);
}

// A byte stored as a character obeys the pending wrap as a letter does: with the cursor at 81 it
// goes to row 2, column 1, and not past the edge of row 1.
TEST(ControlBytes, LowBytePastTheLastColumnWrapsFirst) {
  const sim::Result r = run_services(sim::Machine{}, [] {
    clear_screen();
    print_text(literal(digits(80) + "\x01"));
  });
  EXPECT_EQ(r.row_text(1), digits(80));
  EXPECT_EQ(r.row_text(2), padded("\x01"));
  expect_cursor_at(r, 2, 2);
}

// ---------------------------------------------------------------------------
// Bytes on a redirected standard output
// ---------------------------------------------------------------------------

struct RedirectedCase {
  const char* name;
  std::function<void()> operations;
  // The complete standard output, compared byte for byte, including the line ends that the console
  // adds on its own.
  std::string bytes;
};

class RedirectedOutput : public testing::TestWithParam<RedirectedCase> {};

// Clearing acts on the display although the text goes to a file. The screen starts full of 'Q', so
// a blank result shows both that it was cleared and that no text reached it.
TEST_P(RedirectedOutput, WritesExactBytesAndLeavesScreenBlank) {
  const RedirectedCase& c = GetParam();
  sim::Machine m;
  m.stdout_device = sim::kDiskFile;
  m.initial_cells = unit::filled_cells(80, 25, 'Q', 0x1E);
  const sim::Result r = run_services(m, [&c] {
    clear_screen();
    c.operations();
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_bytes, c.bytes);
  expect_screen(r, {});
}

// The console keeps a column for the redirected output too and applies the same 80-column fit
// rule, but it does not split a text: 100 bytes are written in one piece. A CR or LF inside a text
// becomes the pair CR LF, so a CR LF in the text turns into two pairs.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RedirectedOutput,
    testing::Values(
        RedirectedCase{"print_line_ends_with_cr_lf", [] { print_line("abc"); },
                       "abc\r\n"},
        RedirectedCase{"print_line_of_nothing", [] { print_line(""); }, "\r\n"},
        RedirectedCase{"cr_inside_text_becomes_cr_lf",
                       [] { print_text("a\rb"); }, "a\r\nb"},
        RedirectedCase{"lf_inside_text_becomes_cr_lf",
                       [] { print_text("a\nb"); }, "a\r\nb"},
        RedirectedCase{"cr_lf_inside_text_becomes_two_pairs",
                       [] { print_text("a\r\nb"); }, "a\r\n\r\nb"},
        RedirectedCase{"nothing_between_print_text_and_next_text",
                       [] {
                         print_text("Version ");
                         print_line("1.2");
                       },
                       "Version 1.2\r\n"},
        RedirectedCase{
            "sixty_then_thirty_need_a_line_end",
            [] {
              // 60 + 30 is 90 and exceeds 80, so a line end is written before the second text.
              print_text(literal(std::string(60, 'a')));
              print_line(literal(std::string(30, 'b')));
            },
            std::string(60, 'a') + "\r\n" + std::string(30, 'b') + "\r\n"},
        RedirectedCase{"sixty_then_twenty_fit",
                       [] {
                         // 60 + 20 is exactly 80 and fits, so the only line end is the one
                         // print_line adds.
                         print_text(literal(std::string(60, 'a')));
                         print_line(literal(std::string(20, 'b')));
                       },
                       std::string(60, 'a') + std::string(20, 'b') + "\r\n"},
        RedirectedCase{"long_text_is_written_whole",
                       [] { print_line(literal(digits(100))); },
                       digits(100) + "\r\n"},
        RedirectedCase{"empty_text_past_the_line_adds_no_line_end",
                       [] {
                         // The column is past the line's end, but an empty text asks for no room.
                         // The single CR LF in the result is the one that ends the print_line.
                         print_text(literal(digits(100)));
                         print_line("");
                       },
                       digits(100) + "\r\n"},
        RedirectedCase{"text_past_the_line_starts_a_new_one",
                       [] {
                         // Once the line is over-full, even one byte needs a new line. The line
                         // end comes before the next text and not directly after the long one.
                         print_text(literal(digits(100)));
                         print_text("x");
                       },
                       digits(100) + "\r\nx"},
        RedirectedCase{"tab_moves_to_column_9",
                       [] {
                         // The tab is written as a single byte but moves the column from 2 to 9.
                         // That leaves columns 9 to 80, room for exactly 72 bytes.
                         print_text("a\t");
                         print_text(literal(std::string(72, 'b')));
                       },
                       "a\t" + std::string(72, 'b')},
        RedirectedCase{"tab_moves_to_column_9_and_73_do_not_fit",
                       [] {
                         // One byte more than the 72 that fit after the tab, so the line end
                         // appears. Counting the tab as one column would leave room for 78 and
                         // miss it.
                         print_text("a\t");
                         print_text(literal(std::string(73, 'b')));
                       },
                       "a\t\r\n" + std::string(73, 'b')},
        RedirectedCase{"tab_from_column_9_moves_to_17",
                       [] {
                         // Eight characters lead to column 9, which is itself a stop, so the tab
                         // goes on to 17. Columns 17 to 80 hold 64 bytes, and 65 need a new line.
                         print_text("12345678\t");
                         print_text(literal(std::string(65, 'b')));
                       },
                       "12345678\t\r\n" + std::string(65, 'b')},
        RedirectedCase{"vt_and_ff_are_written_and_reset_the_column",
                       [] {
                         // VT puts the column back to 1, so 80 bytes fit after it without a line
                         // end. The line is then full, so the form feed, a text of one byte, gets
                         // a line end before it. It resets the column in turn, and the last 80
                         // bytes follow directly.
                         print_text(literal(digits(50) + "\x0B"));
                         print_text(literal(std::string(80, 'b')));
                         print_text("\x0C");
                         print_text(literal(std::string(80, 'c')));
                       },
                       digits(50) + "\x0B" + std::string(80, 'b') + "\r\n" +
                           "\x0C" + std::string(80, 'c')},
        RedirectedCase{"bell_is_written_and_counts_a_column",
                       [] {
                         // 'x' and the bell take two columns and leave 78, so 79 bytes do not fit.
                         // If the bell took no column, they would.
                         print_text("x\a");
                         print_text(literal(std::string(79, 'b')));
                       },
                       "x\a\r\n" + std::string(79, 'b')},
        RedirectedCase{"clear_screen_and_locate_write_nothing",
                       [] {
                         // Neither clearing nor placing the cursor has a form in the file: "abc"
                         // and "z" stand next to each other although they are far apart on the
                         // screen.
                         print_text("abc");
                         clear_screen();
                         locate(23, 30);
                         print_line("z");
                       },
                       "abcz\r\n"}),
    named_cases::by_name);

struct DeviceCase {
  const char* name;
  // The device information word that DOS returns for standard output. Bit 7 marks a character
  // device, and bits 0 and 1 mark console input and console output.
  uint16_t stdout_device;
  // Makes the simulated DOS fail the request for device information, whatever word stands in
  // stdout_device.
  bool device_information_fails;
  bool redirected;
};

// When the device information cannot be read, both handles count as
// redirected; the bytes then reach the console device through DOS.

class RedirectionDecision : public testing::TestWithParam<DeviceCase> {};

TEST_P(RedirectionDecision, FollowsTheDeviceBits) {
  const DeviceCase& c = GetParam();
  sim::Machine m;
  m.stdout_device = c.stdout_device;
  m.device_information_fails = c.device_information_fails;
  bool output_redirected = false;
  bool input_redirected = false;
  const sim::Result r = run_services(m, [&] {
    output_redirected = runtime::output_redirected();
    input_redirected = runtime::input_redirected();
    clear_screen();
    print_line("hi");
  });
  EXPECT_EQ(output_redirected, c.redirected);
  // The cases vary standard output alone, so input counts as redirected just when the request
  // itself fails.
  EXPECT_EQ(input_redirected, c.device_information_fails);
  // Here the console believes the output to be redirected and writes it through DOS, but the
  // handle still leads to the console. The text therefore appears on the screen, and nothing is
  // collected as redirected bytes.
  if (c.device_information_fails) {
    EXPECT_EQ(r.stdout_bytes, "");
    expect_screen(r, {"hi"});
  } else if (c.redirected) {
    EXPECT_EQ(r.stdout_bytes, "hi\r\n");
    expect_screen(r, {});
  } else {
    EXPECT_EQ(r.stdout_bytes, "");
    expect_screen(r, {"hi"});
  }
}

// One of the two console bits is enough, as 80C2h and 80C1h show, but they count only for a
// character device. In 0043h both are set while bit 7 is clear, so it is a file. NUL and the
// serial port are devices without a console bit and count as redirected.
INSTANTIATE_TEST_SUITE_P(
    Devices, RedirectionDecision,
    testing::Values(DeviceCase{"console", sim::kConsoleDevice, false, false},
                    DeviceCase{"console_output_bit_only", 0x80C2, false, false},
                    DeviceCase{"console_input_bit_only", 0x80C1, false, false},
                    DeviceCase{"disk_file", sim::kDiskFile, false, true},
                    DeviceCase{"file_with_low_bits", 0x0043, false, true},
                    DeviceCase{"nul", sim::kNulDevice, false, true},
                    DeviceCase{"serial", sim::kSerialDevice, false, true},
                    DeviceCase{"unanswered_request", sim::kConsoleDevice, true,
                               true}),
    named_cases::by_name);

// ---------------------------------------------------------------------------
// Geometry chosen at the start
// ---------------------------------------------------------------------------

struct DisplayCase {
  const char* name;
  uint8_t mode;
  uint8_t columns;
  uint8_t rows;
  runtime::Adapter adapter;
  bool colour_200_line;
  // The mode expected after the run. It equals the mode found when that one is usable; otherwise
  // it is the text mode that was set in its place.
  uint8_t used_mode;
  uint8_t used_columns;
  uint8_t used_rows;
  bool mode_set;
};

class Geometry : public testing::TestWithParam<DisplayCase> {};

// Text is printed before any clearing or placing, since this first output shows where the console
// believes the cursor to be after it has accepted or replaced the mode.
TEST_P(Geometry, UsesTheTextModeFoundOrSetsA25RowOne) {
  const DisplayCase& c = GetParam();
  sim::Machine m;
  m.mode = c.mode;
  m.columns = c.columns;
  m.rows = c.rows;
  m.adapter = c.adapter;
  m.colour_200_line = c.colour_200_line;
  // Position 9,9 counted from 0 is row 10, column 10 in the checks below.
  m.cursor_row = 9;
  m.cursor_column = 9;
  const sim::Result r = run_services(m, [] {
    print_text("x");
    // Gives the second text a fixed place that does not depend on the start position, so its
    // checks hold with and without a mode set.
    locate(2, 1);
    print_line("y");
  });
  EXPECT_EQ(r.mode, c.used_mode);
  EXPECT_EQ(r.columns, c.used_columns);
  EXPECT_EQ(r.rows, c.used_rows);
  EXPECT_EQ(r.mode_sets, c.mode_set ? 1 : 0);
  EXPECT_EQ(r.layout.columns, c.used_columns);
  EXPECT_EQ(r.layout.rows, c.used_rows);
  // The first text goes where the cursor stood, or to row 1, column 1 after
  // a mode set.
  if (c.mode_set) {
    EXPECT_EQ(cell(r, 1, 1).character, 'x');
  } else {
    EXPECT_EQ(cell(r, 10, 10).character, 'x');
  }
  EXPECT_EQ(cell(r, 2, 1).character, 'y');
  expect_cursor_at(r, 3, 1);
  // On these two adapters the number of scan lines is chosen by a request of its own.
  const bool vga_class =
      c.adapter == runtime::Adapter::Vga || c.adapter == runtime::Adapter::Mcga;
  std::vector<std::string> mode_events;
  // Picks out the two events whose order matters and ignores whatever else the run recorded.
  for (const std::string& event : r.events) {
    if (event == "mode set" || event == "400 scan lines") {
      mode_events.push_back(event);
    }
  }
  if (!c.mode_set) {
    EXPECT_TRUE(mode_events.empty());
  } else if (vga_class) {
    // The BIOS applies the choice of scan lines at the next mode set, so the request has to come
    // first. In the other order the new mode would still use the old number of lines.
    EXPECT_EQ(mode_events,
              (std::vector<std::string>{"400 scan lines", "mode set"}));
  } else {
    EXPECT_EQ(mode_events, std::vector<std::string>{"mode set"});
  }
}

// A monochrome monitor gets the monochrome text mode when the mode found
// cannot be used, on every adapter that has that mode. MCGA has none (and no
// memory at B000h): its monochrome monitor shows a colour text mode in
// shades of grey.
TEST(GeometryOnAMonochromeMonitor, ResetsToATextModeTheAdapterHas) {
  struct Case {
    runtime::Adapter adapter;
    bool monochrome_display;
    uint8_t mode;  // a graphics mode, found at the start
    uint8_t columns;
    // Mode 7 where the adapter has it and the monitor is monochrome; otherwise 3, or 1 when the
    // mode found had 40 columns.
    uint8_t used_mode;
  };
  for (const Case& c : {
           Case{runtime::Adapter::Ega, true, 0x0F, 80, 7},
           Case{runtime::Adapter::Vga, true, 0x11, 80, 7},
           Case{runtime::Adapter::Mcga, true, 0x11, 80, 3},
           Case{runtime::Adapter::Mcga, true, 0x13, 40, 1},
           Case{runtime::Adapter::Ega, false, 0x10, 80, 3},
       }) {
    sim::Machine m;
    m.mode = c.mode;
    m.columns = c.columns;
    m.adapter = c.adapter;
    m.monochrome_display = c.monochrome_display;
    const sim::Result r = run_services(m, [] {
      clear_screen();
      print_line("x");
    });
    // The adapter is put into the messages as a number, to tell which entry of the loop failed.
    const std::string adapter = std::to_string(static_cast<int>(c.adapter));
    EXPECT_EQ(r.mode, c.used_mode) << adapter;
    // The segment has to follow the mode that was set: mode 7 has its text at B000h, the colour
    // modes at B800h. With a wrong pair the text would go to memory that is not shown.
    EXPECT_EQ(r.layout.segment, c.used_mode == 7 ? 0xB000 : 0xB800) << adapter;
    EXPECT_EQ(r.mode_sets, 1) << adapter;
    EXPECT_EQ(cell(r, 1, 1).character, 'x') << adapter;
  }
}

using runtime::Adapter;

// Text modes 0 to 3 and 7 are kept if the adapter can show the row count: 25 rows are accepted
// throughout, 43 on VGA and on an EGA that is not limited to 200 lines, and 50 on VGA alone.
// Otherwise a 25-row mode is set: 7 on the monochrome adapters, 1 if the screen had 40 columns,
// and 3 for the rest, including the 132-column screen.
INSTANTIATE_TEST_SUITE_P(
    Decisions, Geometry,
    testing::Values(DisplayCase{"colour_80x25", 3, 80, 25, Adapter::Vga, false,
                                3, 80, 25, false},
                    DisplayCase{"colour_40x25", 1, 40, 25, Adapter::Vga, false,
                                1, 40, 25, false},
                    DisplayCase{"mode_0_40x25", 0, 40, 25, Adapter::Cga, true,
                                0, 40, 25, false},
                    DisplayCase{"mode_2_80x25", 2, 80, 25, Adapter::Cga, true,
                                2, 80, 25, false},
                    DisplayCase{"mono_mode_7", 7, 80, 25, Adapter::Monochrome,
                                false, 7, 80, 25, false},
                    DisplayCase{"hercules_mode_7", 7, 80, 25, Adapter::Hercules,
                                false, 7, 80, 25, false},
                    DisplayCase{"ega_43_rows", 3, 80, 43, Adapter::Ega, false,
                                3, 80, 43, false},
                    DisplayCase{"ega_mono_43_rows", 7, 80, 43, Adapter::Ega,
                                false, 7, 80, 43, false},
                    DisplayCase{"vga_43_rows", 3, 80, 43, Adapter::Vga, false,
                                3, 80, 43, false},
                    DisplayCase{"vga_50_rows", 3, 80, 50, Adapter::Vga, false,
                                3, 80, 50, false},
                    DisplayCase{"vga_40x50", 1, 40, 50, Adapter::Vga, false, 1,
                                40, 50, false},
                    DisplayCase{"ega_50_rows_refused", 3, 80, 50, Adapter::Ega,
                                false, 3, 80, 25, true},
                    DisplayCase{"ega_200_line_43_refused", 3, 80, 43,
                                Adapter::Ega, true, 3, 80, 25, true},
                    DisplayCase{"ega_200_line_50_refused", 3, 80, 50,
                                Adapter::Ega, true, 3, 80, 25, true},
                    DisplayCase{"cga_43_refused", 3, 80, 43, Adapter::Cga, true,
                                3, 80, 25, true},
                    DisplayCase{"mcga_50_refused", 3, 80, 50, Adapter::Mcga,
                                false, 3, 80, 25, true},
                    DisplayCase{"hercules_43_refused", 7, 80, 43,
                                Adapter::Hercules, false, 7, 80, 25, true},
                    DisplayCase{"thirty_rows_refused", 3, 80, 30, Adapter::Vga,
                                false, 3, 80, 25, true},
                    DisplayCase{"graphics_13h_40_columns", 0x13, 40, 25,
                                Adapter::Vga, false, 1, 40, 25, true},
                    DisplayCase{"graphics_12h_80_columns", 0x12, 80, 30,
                                Adapter::Vga, false, 3, 80, 25, true},
                    DisplayCase{"cga_graphics_4_40_columns", 4, 40, 25,
                                Adapter::Cga, true, 1, 40, 25, true},
                    DisplayCase{"cga_graphics_6_80_columns", 6, 80, 25,
                                Adapter::Cga, true, 3, 80, 25, true},
                    DisplayCase{"mono_adapter_other_mode", 0x0F, 80, 25,
                                Adapter::Monochrome, false, 7, 80, 25, true},
                    DisplayCase{"wide_text_mode_refused", 0x54, 132, 43,
                                Adapter::Vga, false, 3, 80, 25, true}),
    named_cases::by_name);

// The start row 24, counted from 0, is the reserved row 25. The first text does not go there: the
// window scrolls once, and the text goes to row 24 in the same column, the fifth, which leaves the
// cursor at column 6.
TEST(Geometry, CursorOnLastRowAtStartScrollsOnceAtFirstUse) {
  sim::Machine m = lettered_screen();
  m.cursor_row = 24;
  m.cursor_column = 4;
  const sim::Result r = run_services(m, [] { print_text("x"); });
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(r.row_text(row), row_of(static_cast<char>('A' + row)))
        << "row " << row;
  }
  EXPECT_EQ(r.row_text(24), padded("    x"));
  EXPECT_EQ(r.row_text(25), row_of('Y'));
  expect_cursor_at(r, 24, 6);
}

// A start on the bottom row calls for a scroll at first use. If the first use is a clearing, that
// scroll must not be made up for later, or "a" would not stay on row 1. Row 5 serves as the case
// without a scroll.
TEST(Geometry, PendingScrollLeavesNoTraceAfterFirstClear) {
  for (const uint8_t start_row : {uint8_t{5}, uint8_t{24}}) {
    sim::Machine m = lettered_screen();
    m.cursor_row = start_row;
    const sim::Result r = run_services(m, [] {
      clear_screen();
      print_line("a");
    });
    SCOPED_TRACE(static_cast<int>(start_row));
    expect_screen(r, {"a"});
    expect_cursor_at(r, 2, 1);
  }
}

// The start cursor on row 30 does not exist on the 25-row screen that replaces the graphics mode,
// so output starts at row 1, column 1. The graphics mode is not put back at the end, as the text
// would be lost with it.
TEST(Geometry, GraphicsModeIgnoresStartCursorAndEndsInTextMode) {
  sim::Machine m;
  m.mode = 0x12;
  m.rows = 30;
  m.cursor_row = 29;
  m.cursor_column = 10;
  m.initial_cells = unit::filled_cells(80, 30, 'g', 0x0F);
  const sim::Result r = run_services(m, [] { print_line("first"); });
  EXPECT_EQ(r.mode, 3);
  EXPECT_EQ(r.rows, 25);
  expect_screen(r, {"first"});
  expect_cursor_at(r, 2, 1);
}

// ---------------------------------------------------------------------------
// Palette and display layout
// ---------------------------------------------------------------------------

const std::vector<uint8_t> kMonochromePalette = {
    0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x00,
    0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x00};
// Expected for an EGA limited to 200 lines in a colour text mode.
const std::vector<uint8_t> kColour200LinePalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10,
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x00};
// Expected for the other colour text modes on EGA and VGA, including one set in place of a
// graphics mode.
const std::vector<uint8_t> kColourPalette = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                             0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
                                             0x3C, 0x3D, 0x3E, 0x3F, 0x00};

struct PaletteCase {
  const char* name;
  runtime::Adapter adapter;
  uint8_t mode;
  bool colour_200_line;
  const std::vector<uint8_t>* palette;  // nullptr: none loaded
};

class Palette : public testing::TestWithParam<PaletteCase> {};

// The second load belongs to the end of the run, so a total of two means one at first use and none
// for the print_line in between. Both CGA and MCGA, as well as the monochrome adapters, must get
// none.
TEST_P(Palette, LoadedAtFirstUseAndAgainAtTheEndOnEgaAndVgaOnly) {
  const PaletteCase& c = GetParam();
  sim::Machine m;
  m.adapter = c.adapter;
  m.mode = c.mode;
  m.colour_200_line = c.colour_200_line;
  const sim::Result r = run_services(m, [] {
    clear_screen();
    print_line("x");
  });
  if (c.palette == nullptr) {
    EXPECT_EQ(r.palette_loads, 0);
  } else {
    EXPECT_EQ(r.palette_loads, 2);
    EXPECT_EQ(r.last_palette, *c.palette);
  }
}

// The mode in use is looked at before the adapter's other traits: mode 7 gives the monochrome
// palette on EGA and VGA alike. In a colour mode the 200-line flag then chooses between the two
// colour palettes. The flag is also set for the CGA case, where it must not cause a load.
INSTANTIATE_TEST_SUITE_P(
    Adapters, Palette,
    testing::Values(
        PaletteCase{"vga_colour", Adapter::Vga, 3, false, &kColourPalette},
        PaletteCase{"ega_colour", Adapter::Ega, 3, false, &kColourPalette},
        PaletteCase{"ega_200_line_colour", Adapter::Ega, 3, true,
                    &kColour200LinePalette},
        PaletteCase{"ega_mono", Adapter::Ega, 7, false, &kMonochromePalette},
        PaletteCase{"vga_mono", Adapter::Vga, 7, false, &kMonochromePalette},
        PaletteCase{"vga_after_graphics_mode", Adapter::Vga, 0x13, false,
                    &kColourPalette},
        PaletteCase{"cga", Adapter::Cga, 3, true, nullptr},
        PaletteCase{"mcga", Adapter::Mcga, 3, false, nullptr},
        PaletteCase{"monochrome", Adapter::Monochrome, 7, false, nullptr},
        PaletteCase{"hercules", Adapter::Hercules, 7, false, nullptr}),
    named_cases::by_name);

// Runs that stop the process without the end sequence show what the start
// and the first use of the screen did on their own.
TEST(Palette, FirstLoadComesWithFirstUseOfTheScreen) {
  // Uses the simulated PC directly with start_run, because run_services would also run the end of
  // the program and add the second palette load.
  const sim::Result before_use = sim::run(sim::Machine{}, [] {
    runtime::start_run();
    // Stops the process at once, without the console's end sequence.
    pc::terminate(0);
  });
  const sim::Result after_use = sim::run(sim::Machine{}, [] {
    runtime::start_run();
    clear_screen();
    pc::terminate(0);
  });
  EXPECT_EQ(before_use.palette_loads, 0);
  // One load here against two in a full run shows that the other one comes from the end sequence.
  EXPECT_EQ(after_use.palette_loads, 1);
  EXPECT_EQ(after_use.last_palette, kColourPalette);
}

struct LayoutCase {
  const char* name;
  uint8_t mode;
  uint8_t columns;
  uint8_t rows;
  // The page active at the start; used_page is the one expected to be written, which differs after
  // a mode reset.
  uint8_t page;
  runtime::Adapter adapter;
  uint16_t segment;
  // Start of the page within the segment, in bytes.
  uint16_t page_offset;
  uint8_t used_page;
  bool wait_for_retrace;
};

class DisplayLayout : public testing::TestWithParam<LayoutCase> {};

// Besides the layout's numbers, the text is read back from the screen, which shows that the cells
// really were stored where the layout says.
TEST_P(DisplayLayout, NamesSegmentPageStartAndRetraceWait) {
  const LayoutCase& c = GetParam();
  sim::Machine m;
  m.mode = c.mode;
  m.columns = c.columns;
  m.rows = c.rows;
  m.page = c.page;
  m.adapter = c.adapter;
  const sim::Result r = run_services(m, [] {
    clear_screen();
    print_line("x");
  });
  EXPECT_EQ(r.layout.segment, c.segment);
  EXPECT_EQ(r.layout.page_offset, c.page_offset);
  EXPECT_EQ(r.layout.page, c.used_page);
  EXPECT_EQ(r.layout.wait_for_retrace, c.wait_for_retrace);
  EXPECT_EQ(r.row_text(1), padded("x", r.columns));
}

// At 25 rows a page takes 4096 bytes with 80 columns and 2048 with 40, so page 3 starts at 12288.
// Taller pages take their cells plus 256 bytes: 80 x 43 x 2 + 256 = 7136, and 40 x 50 x 2 + 256 =
// 4256, which puts page 2 at 8512. Waiting for the retrace is expected on the CGA alone, and a
// mode reset goes back to page 0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DisplayLayout,
    testing::Values(LayoutCase{"colour_80x25_page_0", 3, 80, 25, 0,
                               Adapter::Vga, 0xB800, 0, 0, false},
                    LayoutCase{"colour_80x25_page_1", 3, 80, 25, 1,
                               Adapter::Vga, 0xB800, 4096, 1, false},
                    LayoutCase{"colour_80x25_page_3", 3, 80, 25, 3,
                               Adapter::Ega, 0xB800, 12288, 3, false},
                    LayoutCase{"colour_40x25_page_1", 1, 40, 25, 1,
                               Adapter::Vga, 0xB800, 2048, 1, false},
                    LayoutCase{"colour_40x25_page_7", 1, 40, 25, 7,
                               Adapter::Vga, 0xB800, 14336, 7, false},
                    LayoutCase{"ega_80x43_page_1", 3, 80, 43, 1, Adapter::Ega,
                               0xB800, 7136, 1, false},
                    LayoutCase{"ega_40x43_page_1", 1, 40, 43, 1, Adapter::Ega,
                               0xB800, 3696, 1, false},
                    LayoutCase{"vga_80x50_page_1", 3, 80, 50, 1, Adapter::Vga,
                               0xB800, 8256, 1, false},
                    LayoutCase{"vga_40x50_page_2", 1, 40, 50, 2, Adapter::Vga,
                               0xB800, 8512, 2, false},
                    LayoutCase{"mono_mode_7", 7, 80, 25, 0, Adapter::Monochrome,
                               0xB000, 0, 0, false},
                    LayoutCase{"cga_waits_for_retrace", 3, 80, 25, 0,
                               Adapter::Cga, 0xB800, 0, 0, true},
                    LayoutCase{"cga_page_2", 3, 80, 25, 2, Adapter::Cga, 0xB800,
                               8192, 2, true},
                    LayoutCase{"graphics_page_1_reset_to_page_0", 0x12, 80, 30,
                               1, Adapter::Vga, 0xB800, 0, 0, false}),
    named_cases::by_name);

// ---------------------------------------------------------------------------
// The cursor: hidden during the run, its start-up shape back at the end
// ---------------------------------------------------------------------------

TEST(CursorDisplay, HiddenFromFirstClearAndShapeSentOnce) {
  // Three samples: before any use of the screen, after the first clearing, and after printing,
  // placing and clearing again. The last two must be equal, and the count of shape calls shows
  // that the later operations did not send the shape again.
  std::vector<uint16_t> shapes_seen;
  const sim::Result r = run_services(sim::Machine{}, [&] {
    shapes_seen.push_back(pc::cursor(0).shape);
    clear_screen();
    shapes_seen.push_back(pc::cursor(0).shape);
    print_line("one");
    locate(23, 30);
    print_line("Press any key");
    clear_screen();
    print_text("a\tb");
    shapes_seen.push_back(pc::cursor(0).shape);
  });
  EXPECT_EQ(shapes_seen, (std::vector<uint16_t>{0x0607, 0x2707, 0x2707}));
  EXPECT_EQ(r.cursor_shape_sets, 2);  // hidden once, shown once at the end
  EXPECT_EQ(r.cursor_shape, 0x0607);
}

// Text is stored as cells without asking the BIOS to move the cursor for each piece. The position
// must nevertheless be kept up to date, since code that asks for the cursor during the run reads
// it from there.
TEST(CursorDisplay, NoCursorMoveAfterStoredCells) {
  pc::Cursor after_text{};
  const sim::Result r = run_services(sim::Machine{}, [&] {
    clear_screen();
    print_text("abc");
    print_text("def");
    after_text = pc::cursor(0);
  });
  EXPECT_EQ(after_text.row, 0);
  EXPECT_EQ(after_text.column, 6);  // the page's cursor word follows the text
  // One move by clear_screen, one by the end of the run.
  EXPECT_EQ(r.cursor_position_sets, 2);
  expect_cursor_at(r, 1, 7);
}

// Five moves are one for the clearing, one for each of the three line ends and one at the end of
// the run. Storing the words themselves adds none.
TEST(CursorDisplay, EveryLineEndMovesTheDisplayCursor) {
  const sim::Result r = run_services(sim::Machine{}, [] {
    clear_screen();
    print_line("one");
    print_line("two");
    print_line("three");
  });
  EXPECT_EQ(r.cursor_position_sets, 5);
  EXPECT_EQ(r.cursor_shape_sets, 2);
  expect_cursor_at(r, 4, 1);
}

struct ShapeCase {
  const char* name;
  uint8_t mode;
  uint8_t rows;
  runtime::Adapter adapter;
  // The high byte is the cursor's first scan line and the low byte its last, so 0607h is a line at
  // the bottom of an 8-line cell. Bit 5 of the high byte, 20h, hides the cursor.
  uint16_t start_shape;
  uint16_t end_shape;
  // Normally two, one to hide the cursor and one to show it again; one when it already had the
  // hidden shape at the start.
  int shape_sets;
};

class StartUpShape : public testing::TestWithParam<ShapeCase> {};

// The shape at the start is not simply put back: one that would leave the user without a visible
// cursor is replaced, so the start and end shapes are given separately.
TEST_P(StartUpShape, ComesBackAtTheEnd) {
  const ShapeCase& c = GetParam();
  sim::Machine m;
  m.mode = c.mode;
  m.rows = c.rows;
  m.adapter = c.adapter;
  m.cursor_shape = c.start_shape;
  const sim::Result r = run_services(m, [] {
    clear_screen();
    print_line("x");
  });
  EXPECT_EQ(r.cursor_shape, c.end_shape);
  EXPECT_EQ(r.cursor_shape_sets, c.shape_sets);
  expect_cursor_at(r, 2, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, StartUpShape,
    testing::Values(
        ShapeCase{"normal_colour", 3, 25, Adapter::Vga, 0x0607, 0x0607, 2},
        ShapeCase{"block", 3, 25, Adapter::Vga, 0x0007, 0x0007, 2},
        ShapeCase{"hidden_colour", 3, 25, Adapter::Vga, 0x2000, 0x0707, 2},
        ShapeCase{"already_hidden_shape_not_sent_again", 3, 25, Adapter::Vga,
                  0x2707, 0x0707, 1},
        ShapeCase{"inverted_colour", 3, 25, Adapter::Vga, 0x0706, 0x0707, 2},
        ShapeCase{"hidden_mono_25_rows", 7, 25, Adapter::Monochrome, 0x2000,
                  0x0C0C, 2},
        ShapeCase{"normal_mono", 7, 25, Adapter::Monochrome, 0x0B0C, 0x0B0C, 2},
        ShapeCase{"hidden_mono_43_rows", 7, 43, Adapter::Ega, 0x2000, 0x0707,
                  2},
        ShapeCase{"hidden_colour_50_rows", 3, 50, Adapter::Vga, 0x2607, 0x0707,
                  2},
        ShapeCase{"after_mode_reset", 0x13, 25, Adapter::Vga, 0x0607, 0x0707,
                  2}),
    named_cases::by_name);

// Restoring has to depend on whether the console took over the display. Otherwise a run that
// prints only to a file, or prints nothing, would switch the user's graphics mode to text and
// replace the hidden cursor shape.
TEST(ConsoleRestore, DoesNothingWhenTheScreenWasNeverUsed) {
  for (const uint16_t stdout_device : {sim::kConsoleDevice, sim::kDiskFile}) {
    sim::Machine m;
    m.mode = 0x12;  // a mode reset would be pending
    m.rows = 30;
    m.stdout_device = stdout_device;
    m.cursor_row = 7;
    m.cursor_column = 3;
    m.cursor_shape = 0x2000;
    m.initial_cells = unit::filled_cells(80, 30, 'g', 0x0F);
    const sim::Result r = run_services(m, [stdout_device] {
      // Output to a file is not a use of the screen. In the other pass the body does nothing at
      // all, so the start and end of the run are tested alone.
      if (stdout_device == sim::kDiskFile) print_line("only to the file");
    });
    SCOPED_TRACE(stdout_device);
    EXPECT_EQ(r.mode, 0x12);
    EXPECT_EQ(r.rows, 30);
    EXPECT_EQ(r.mode_sets, 0);
    EXPECT_EQ(r.cursor_shape_sets, 0);
    EXPECT_EQ(r.cursor_position_sets, 0);
    EXPECT_EQ(r.palette_loads, 0);
    EXPECT_EQ(r.cursor_shape, 0x2000);
    // The start position 7,3 counted from 0, unchanged.
    expect_cursor_at(r, 8, 4);
    EXPECT_TRUE(r.all_attributes_are(0x0F));
  }
}

}  // namespace
