// The PC screen that the simulator and the Linux port share, on the calls
// that the simulator's strict checks keep the runtime from making but the
// Linux port takes as they come: cells past the row's end or outside the
// screen, scrolls of more than one row, and the teletype's bell and
// backspace. Also the order in which a port is told of the changes it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/emulated_pc/screen.h"
#include "tests/named_cases.h"

namespace {

using emulated_pc::Screen;
using named_cases::PrintTo;

// Reads the characters back through cell() and leaves attributes out. Blanks at the end of the row
// are kept, so an expected string must be as wide as the screen: "   ab" for five columns.
std::string row_text(const Screen& screen, int row) {
  std::string text;
  for (int column = 0; column < screen.columns(); ++column) {
    text += static_cast<char>(screen.cell(row, column).character);
  }
  return text;
}

// Rows 'A', 'B', ... of `columns` letters, each with attribute 1Eh.
Screen lettered(int rows, int columns) {
  // The cells are filled before a test attaches its observer, so the filling does not show up
  // among the recorded changes. lettered(2, 3) gives "AAA" over "BBB".
  Screen screen(rows, columns);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      screen.cell(row, column) = {static_cast<uint8_t>('A' + row), 0x1E};
    }
  }
  return screen;
}

// Every change as a port is told of it, in order.
class Changes : public emulated_pc::ScreenObserver {
 public:
  // Both ends of the range are included: "cells 1 3-4" means columns 3 and 4 of row 1.
  void cells_written(int row, int left, int right) override {
    seen.push_back("cells " + std::to_string(row) + " " + std::to_string(left) +
                   "-" + std::to_string(right));
  }
  // The attribute is written in decimal, so a fill of 47h appears as "fill 71". The line count is
  // the one the screen passes on, which can differ from the one requested.
  void scrolled(int top, int left, int bottom, int right, int lines,
                uint8_t attribute) override {
    seen.push_back("scroll " + std::to_string(top) + "," +
                   std::to_string(left) + "-" + std::to_string(bottom) + "," +
                   std::to_string(right) + " by " + std::to_string(lines) +
                   " fill " + std::to_string(attribute));
  }
  void bell() override { seen.push_back("bell"); }

  // Holds text instead of structures, so one comparison checks the kinds of change, their values
  // and their order together.
  std::vector<std::string> seen;
};

// Four characters start at column 3 of a five-column row. Columns 3 and 4 take 'a' and 'b'; 'c'
// and 'd' are dropped and do not run on into row 2.
TEST(EmulatedScreenStore, CellsPastTheRowEndAreDroppedAndTheWordGoesOn) {
  Screen screen(3, 5);
  Changes changes;
  screen.set_observer(&changes);
  const uint8_t chars[] = {'a', 'b', 'c', 'd'};
  screen.store_cells(1, 3, chars, 4, 0x70);
  EXPECT_EQ(row_text(screen, 1), "   ab");
  EXPECT_EQ(row_text(screen, 2), "     ");
  EXPECT_EQ(screen.cell(1, 4).attribute, 0x70);
  EXPECT_EQ(screen.word_row(), 1);
  // The word position advances by the full count, 3 + 4 = 7, and is not cut to the row as the
  // cells are.
  EXPECT_EQ(screen.word_column(), 7);
  EXPECT_EQ(screen.cursor_column(), 0);  // the display's cursor stays
  // One change is told for the whole store, and its range is the part that fitted.
  EXPECT_EQ(changes.seen, std::vector<std::string>{"cells 1 3-4"});
}

// Row 3 and column 5 are the first ones outside a screen of 3 rows and 5 columns, so each store is
// out of range in just one direction.
TEST(EmulatedScreenStore, AStartOutsideTheScreenStoresNothing) {
  Screen screen(3, 5);
  Changes changes;
  screen.set_observer(&changes);
  // Puts the word position at a place neither store names, so the checks below can tell "left
  // alone" from "moved to the rejected start". The empty record also shows that moving the cursor
  // is not told to the observer.
  screen.set_cursor_position(2, 1);
  const uint8_t chars[] = {'a'};
  screen.store_cells(3, 0, chars, 1, 0x07);
  screen.store_cells(0, 5, chars, 1, 0x07);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(row_text(screen, row), "     ");
  EXPECT_EQ(screen.word_row(), 2);
  EXPECT_EQ(screen.word_column(), 1);
  EXPECT_TRUE(changes.seen.empty());
}

// The rectangle's edges are inclusive. rows must hold four strings, since the test indexes it for
// rows 0 to 3 without a check.
struct ScrollCase {
  const char* name;
  int top, left, bottom, right, lines;
  std::vector<std::string> rows;  // after the scroll
  std::string told;
};

class EmulatedScreenScroll : public testing::TestWithParam<ScrollCase> {};

// The letters show where each row came from, and the fill 47h differs from the original 1Eh. A
// space can only be a blanked cell, so the attribute expected for each cell follows from its
// character: moved cells bring 1Eh along, blanked ones take the fill.
TEST_P(EmulatedScreenScroll, MovesOrBlanksTheRectangleCutToTheScreen) {
  const ScrollCase& c = GetParam();
  Screen screen = lettered(4, 4);
  Changes changes;
  screen.set_observer(&changes);
  screen.scroll_up(c.top, c.left, c.bottom, c.right, c.lines, 0x47);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(row_text(screen, row), c.rows[row]) << "row " << row;
    for (int column = 0; column < 4; ++column) {
      const bool blanked = screen.cell(row, column).character == ' ';
      EXPECT_EQ(screen.cell(row, column).attribute, blanked ? 0x47 : 0x1E);
    }
  }
  EXPECT_EQ(changes.seen, std::vector<std::string>{c.told});
}

// For inner_rectangle, rows 1 to 3 and columns 1 to 2 move up by one: row 1 gets "CC" between its
// own B's, row 2 gets "DD", and row 3 is blanked between its D's. A count that reaches the height
// is told as 0, as with 2 lines over the two rows 1 and 2. In cut_to_the_screen, bottom 40 and
// right FFh both become 3 before the change is told.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, EmulatedScreenScroll,
    testing::Values(ScrollCase{"two_rows",
                               0,
                               0,
                               3,
                               3,
                               2,
                               {"CCCC", "DDDD", "    ", "    "},
                               "scroll 0,0-3,3 by 2 fill 71"},
                    ScrollCase{"inner_rectangle",
                               1,
                               1,
                               3,
                               2,
                               1,
                               {"AAAA", "BCCB", "CDDC", "D  D"},
                               "scroll 1,1-3,2 by 1 fill 71"},
                    ScrollCase{"as_many_rows_as_it_has_blanks_it",
                               1,
                               0,
                               2,
                               3,
                               2,
                               {"AAAA", "    ", "    ", "DDDD"},
                               "scroll 1,0-2,3 by 0 fill 71"},
                    ScrollCase{"zero_lines_blanks",
                               0,
                               2,
                               1,
                               3,
                               0,
                               {"AA  ", "BB  ", "CCCC", "DDDD"},
                               "scroll 0,2-1,3 by 0 fill 71"},
                    ScrollCase{"cut_to_the_screen",
                               2,
                               1,
                               40,
                               0xFF,
                               1,
                               {"AAAA", "BBBB", "CDDD", "D   "},
                               "scroll 2,1-3,3 by 1 fill 71"}),
    named_cases::by_name);

// The bell is the only change recorded, so the character 07h is not also drawn as a cell.
TEST(EmulatedScreenTeletype, BellIsToldAndMovesNothing) {
  Screen screen(3, 5);
  Changes changes;
  screen.set_observer(&changes);
  screen.set_cursor_position(1, 2);
  screen.teletype(0x07);
  EXPECT_EQ(changes.seen, std::vector<std::string>{"bell"});
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 2);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(row_text(screen, row), "     ");
}

// The second backspace finds the cursor already in column 0 and leaves it there, without going up
// to row 0. Later 'x' moves the cursor to column 1, the backspace returns it to 0, and 'y' takes
// the same cell.
TEST(EmulatedScreenTeletype, BackspaceStepsBackWithinTheRowOnly) {
  Screen screen(3, 5);
  screen.set_cursor_position(1, 1);
  screen.teletype(0x08);
  EXPECT_EQ(screen.cursor_column(), 0);
  screen.teletype(0x08);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 0);
  screen.teletype('x');  // written over, not inserted
  screen.teletype(0x08);
  screen.teletype('y');
  EXPECT_EQ(row_text(screen, 1), "y    ");
}

// The store leaves the word position at column 1 while the display's cursor is still at 0. The 'z'
// lands in column 1, so teletype writes at the word position, and afterwards both stand at 2. The
// cell keeps its 1Eh and does not take the 70h of the store before it.
TEST(EmulatedScreenTeletype, KeepsTheCellsAttributeAndMovesBothCursors) {
  Screen screen = lettered(2, 3);
  const uint8_t stored[] = {'q'};
  screen.store_cells(0, 0, stored, 1, 0x70);
  screen.teletype('z');
  EXPECT_EQ(row_text(screen, 0), "qzA");
  EXPECT_EQ(screen.cell(0, 1).attribute, 0x1E);
  EXPECT_EQ(screen.word_column(), 2);
  EXPECT_EQ(screen.cursor_column(), 2);
}

// The 'z' completes the bottom row as "BBz", then the wrap scrolls that row to the top and the A's
// are lost. The cell is told before the scroll because its row number, 1, is only right for the
// screen as it was before the move.
TEST(EmulatedScreenTeletype, LastCellOfTheScreenWrapsAndScrollsItUp) {
  Screen screen = lettered(2, 3);
  Changes changes;
  screen.set_observer(&changes);
  screen.set_cursor_position(1, 2);
  screen.teletype('z');
  EXPECT_EQ(row_text(screen, 0), "BBz");
  EXPECT_EQ(row_text(screen, 1), "   ");
  // The new bottom row is filled with attribute 07h, not with the 1Eh of the cells around it.
  EXPECT_EQ(screen.cell(1, 0).attribute, 0x07);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 0);
  EXPECT_EQ(changes.seen, (std::vector<std::string>{
                              "cells 1 2-2", "scroll 0,0-1,2 by 1 fill 7"}));
}

// Filling a three-column row leaves the word position at column 3, one past the end, with the wrap
// still pending. What comes next decides: a carriage return goes back to column 0 of the same row,
// while 'd' first moves to row 1 and is then written at its column 0.
TEST(EmulatedScreenTeletype, AWordPastTheLastColumnWrapsBeforeTheCharacter) {
  Screen screen(3, 3);
  const uint8_t stored[] = {'a', 'b', 'c'};
  screen.store_cells(0, 0, stored, 3, 0x07);
  EXPECT_EQ(screen.word_column(), 3);
  screen.teletype(0x0D);  // a carriage return moves back, no wrap
  EXPECT_EQ(screen.cursor_row(), 0);
  EXPECT_EQ(screen.cursor_column(), 0);
  // The carriage return cleared the pending wrap, so the row is stored again to bring the position
  // back to column 3.
  screen.store_cells(0, 0, stored, 3, 0x07);
  screen.teletype('d');
  EXPECT_EQ(row_text(screen, 0), "abc");
  EXPECT_EQ(row_text(screen, 1), "d  ");
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

}  // namespace
