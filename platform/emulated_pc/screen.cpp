/*
 * Keeps the text screen as one row-by-row array of cells and applies stored cells, scrolls and
 * teletype bytes to it. Storing and scrolling change the array first and then tell the observer,
 * if one is set; resizing and mode sets blank it without telling. Stored cells move just the
 * cursor word, from which the teletype starts, and the teletype then brings both cursors together
 * again.
 */
#include "platform/emulated_pc/screen.h"

#include <algorithm>
#include <cstddef>

namespace emulated_pc {
namespace {

constexpr uint8_t kNormalAttribute = 0x07;

}  // namespace

Screen::Screen(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      cells_(static_cast<std::size_t>(rows * columns)) {}

const Cell& Screen::cell(int row, int column) const {
  return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

Cell& Screen::cell(int row, int column) {
  return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

void Screen::resize(int rows, int columns) {
  // An unchanged size keeps the cells; a changed one leaves both cursors alone, even outside the
  // new grid.
  if (rows == rows_ && columns == columns_) return;
  rows_ = rows;
  columns_ = columns;
  cells_.assign(static_cast<std::size_t>(rows * columns), Cell{});
}

void Screen::set_mode(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  cells_.assign(static_cast<std::size_t>(rows * columns), Cell{});
  set_cursor_position(0, 0);
}

void Screen::set_cursor_position(int row, int column) {
  word_row_ = cursor_row_ = row;
  word_column_ = cursor_column_ = column;
}

void Screen::store_cells(int row, int column, const uint8_t* chars, int count,
                         uint8_t attribute) {
  if (row >= rows_ || column >= columns_) return;
  const int stored = std::min(count, columns_ - column);
  for (int i = 0; i < stored; ++i) {
    cell(row, column + i) = Cell{chars[i], attribute};
  }
  if (observer_ != nullptr && stored > 0) {
    observer_->cells_written(row, column, column + stored - 1);
  }
  word_row_ = row;
  // Dropped cells count too: 5 cells at column 78 of 80 store 2 and leave the word at 83, which
  // the teletype wraps later.
  word_column_ = column + count;
}

void Screen::scroll_up(int top, int left, int bottom, int right, int lines,
                       uint8_t attribute) {
  const int last_row = std::min(bottom, rows_ - 1);
  const int last_column = std::min(right, columns_ - 1);
  if (top > last_row || left > last_column) return;
  const int height = last_row - top + 1;
  // Zero stands for blanking: with a height of 25, `lines` 25 moves nothing and fills every row.
  const int moved = lines >= height ? 0 : lines;
  // Goes from top to bottom, so a source row is read before it is overwritten.
  for (int row = top; row <= last_row; ++row) {
    for (int column = left; column <= last_column; ++column) {
      cell(row, column) = moved > 0 && row + moved <= last_row
                              ? cell(row + moved, column)
                              : Cell{' ', attribute};
    }
  }
  if (observer_ != nullptr) {
    observer_->scrolled(top, left, last_row, last_column, moved, attribute);
  }
}

void Screen::line_feed(int& row) {
  if (row < rows_ - 1) {
    ++row;
  } else {
    scroll_up(0, 0, rows_ - 1, columns_ - 1, 1, kNormalAttribute);
  }
}

void Screen::teletype(uint8_t byte) {
  int row = word_row_;
  int column = word_column_;
  switch (byte) {
    case 0x07:
      if (observer_ != nullptr) observer_->bell();
      break;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0A:
      line_feed(row);
      break;
    case 0x0D:
      column = 0;
      break;
    default:
      // A cursor word left just past the last column (after cells stored up
      // to it) wraps only when a character is written there.
      if (column >= columns_) {
        column = 0;
        line_feed(row);
      }
      cell(row, column).character = byte;
      // Told before the line feed below, so the observer sees the character in this row before a
      // scroll moves it.
      if (observer_ != nullptr) observer_->cells_written(row, column, column);
      if (++column == columns_) {
        column = 0;
        line_feed(row);
      }
      break;
  }
  set_cursor_position(row, column);
}

}  // namespace emulated_pc
