// Checks of the screen a run on the simulated PC leaves, and screens to start
// a run with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim/simulated_pc.h"

namespace unit {

// `text` padded with blanks to a full row.
inline std::string padded(const std::string& text, int columns = 80) {
  std::string row = text;
  row.resize(static_cast<std::size_t>(columns), ' ');
  return row;
}

// Every row of the screen is the matching entry of `rows` (missing entries
// are blank rows), and every cell has attribute 07h.
inline void expect_screen(const sim::Result& r,
                          const std::vector<std::string>& rows) {
  ASSERT_LE(rows.size(), static_cast<std::size_t>(r.rows));
  for (int row = 1; row <= r.rows; ++row) {
    const std::string expected =
        row <= static_cast<int>(rows.size()) ? rows[row - 1] : "";
    EXPECT_EQ(r.row_text(row), padded(expected, r.columns)) << "row " << row;
  }
  EXPECT_TRUE(r.all_attributes_are(0x07));
}

// The display's cursor after the run, 1-based.
inline void expect_cursor_at(const sim::Result& r, int row, int column) {
  EXPECT_EQ(r.cursor_row + 1, row) << "cursor row";
  EXPECT_EQ(r.cursor_column + 1, column) << "cursor column";
}

inline const sim::Cell& cell(const sim::Result& r, int row, int column) {
  return r.cells.at(static_cast<std::size_t>(row - 1) * r.columns +
                    static_cast<std::size_t>(column - 1));
}

// Initial cells: every cell holds `character` with `attribute`.
inline std::vector<std::pair<uint8_t, uint8_t>> filled_cells(
    int columns, int rows, uint8_t character, uint8_t attribute) {
  return std::vector<std::pair<uint8_t, uint8_t>>(
      static_cast<std::size_t>(columns) * rows, {character, attribute});
}

// Initial cells: row r (1-based) holds the letter 'A' + r - 1 in every cell,
// with `attribute`.
inline std::vector<std::pair<uint8_t, uint8_t>> lettered_rows(
    int columns, int rows, uint8_t attribute) {
  std::vector<std::pair<uint8_t, uint8_t>> cells;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      cells.emplace_back(static_cast<uint8_t>('A' + row), attribute);
    }
  }
  return cells;
}

}  // namespace unit
