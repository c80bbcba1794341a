// A PC text screen held in memory, for the ports that have no display memory
// of their own: the Linux terminal draws from it, the simulated PC of the
// tests checks every call against it. It holds the cells of the active page,
// the page's cursor word in the BIOS data area and the display's cursor, and
// does to them what the BIOS video services of platform/pc.h do. Rows and
// columns are 0-based.
#pragma once

#include <stdint.h>

#include <vector>

namespace emulated_pc {

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

// Told of every change as it is made, so that a port can draw it. Each
// function gets the cells as they are after the change.
class ScreenObserver {
 public:
  // Cells `left` to `right` of `row` were written.
  virtual void cells_written(int row, int left, int right) = 0;
  // The rectangle moved up by `lines` rows, the rows left free blanked with
  // `attribute`; `lines` 0 when the whole rectangle was blanked.
  virtual void scrolled(int top, int left, int bottom, int right, int lines,
                        uint8_t attribute) = 0;
  // The teletype was given a bell.
  virtual void bell() = 0;

 protected:
  ~ScreenObserver() = default;
};

class Screen {
 public:
  Screen(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const std::vector<Cell>& cells() const { return cells_; }
  const Cell& cell(int row, int column) const;
  // A cell to set up before the run starts.
  Cell& cell(int row, int column);

  // The page's cursor word, which stored cells and the teletype move.
  int word_row() const { return word_row_; }
  int word_column() const { return word_column_; }
  // The display's own cursor, which only the cursor services, the teletype
  // and a mode set move.
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }

  void set_observer(ScreenObserver* observer) { observer_ = observer; }

  // Another size of grid: the cells are blanked unless the size stays.
  void resize(int rows, int columns);

  // INT 10h 00h: a text mode of `rows` by `columns`, blank with attribute
  // 07h, both cursors at the top left corner.
  void set_mode(int rows, int columns);

  // INT 10h 02h: the cursor word and the display's cursor.
  void set_cursor_position(int row, int column);

  // Stores `count` cells at (row, column) without moving the display's
  // cursor; the cursor word then names (row, column + count). Cells past the
  // row's end are dropped, and a start outside the screen stores nothing.
  void store_cells(int row, int column, const uint8_t* chars, int count,
                   uint8_t attribute);

  // INT 10h 06h: moves the rectangle (inclusive corners, cut to the screen)
  // up by `lines` rows, or blanks it when `lines` is 0 or not less than its
  // height; the rows left free get `attribute`.
  void scroll_up(int top, int left, int bottom, int right, int lines,
                 uint8_t attribute);

  // The BIOS teletype as the DOS console device uses it for output to the
  // screen: from the cursor word, writes `byte` keeping the cell's
  // attribute (bell, backspace, carriage return and line feed act instead),
  // wraps at the right edge and scrolls the whole screen up below the last
  // row. Both cursors end where the next byte goes.
  void teletype(uint8_t byte);

 private:
  void line_feed(int& row);

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int word_row_ = 0;
  int word_column_ = 0;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace emulated_pc
