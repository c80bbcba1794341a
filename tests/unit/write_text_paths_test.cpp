// write_text's fast paths against its general form: a text written with
// the fast paths leaves the same screen (cells, attributes, the display's
// cursor), the same logical cursor with its pending wrap and the same bytes
// on a redirected standard output as the same text written byte by byte, from
// every column, on 40 and 80 columns; and the texts the fast paths exist for
// take them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"
#include "tests/unit/screen_expectations.h"
#include "tests/unit/service_run.h"

namespace {

using named_cases::PrintTo;
using runtime::locate;
using runtime::print_text;
using service_run::literal;
using service_run::run_services;

// Sets whether write_text takes its fast paths for the life of the object.
class FastPaths {
 public:
  explicit FastPaths(bool on) { runtime::write_text_paths.fast_paths = on; }
  ~FastPaths() { runtime::write_text_paths.fast_paths = true; }
  FastPaths(const FastPaths&) = delete;
  FastPaths& operator=(const FastPaths&) = delete;
};

// `length` bytes of 20h and up, blanks and bytes from 80h among them, none
// the same as its neighbours.
std::string plain_text(int length) {
  static const std::string kBytes = "0123456789 ABCDEFGHIJ\x80\xB0\xFFxyz";
  std::string text;
  for (int i = 0; i < length; ++i) text += kBytes[i % kBytes.size()];
  return text;
}

// What a run of write_text leaves.
struct Outcome {
  std::vector<sim::Cell> cells;
  int display_row = 0;
  int display_column = 0;
  std::string console_output;  // bells
  std::string stdout_bytes;
  runtime::ConsoleCursor logical{};
  std::string refused;  // what the simulated PC refused, if it did
};

// The difference between two outcomes, or "" when they are the same. A run
// that the simulated PC refused is a failure of its own, whatever the other
// run did: it leaves no screen to compare.
std::string difference(const Outcome& fast, const Outcome& general,
                       int columns) {
  std::ostringstream out;
  if (!fast.refused.empty() || !general.refused.empty()) {
    out << "refused by the simulated PC: \"" << fast.refused << "\" fast, \""
        << general.refused << "\" byte by byte";
    return out.str();
  }
  if (fast.cells.size() != general.cells.size()) {
    out << fast.cells.size() << " cells fast, " << general.cells.size()
        << " byte by byte";
    return out.str();
  }
  for (std::size_t i = 0; i < fast.cells.size(); ++i) {
    const sim::Cell& a = fast.cells[i];
    const sim::Cell& b = general.cells[i];
    if (a.character != b.character || a.attribute != b.attribute) {
      out << "cell at row " << i / columns + 1 << ", column " << i % columns + 1
          << ": " << int{a.character} << "/" << int{a.attribute} << " fast, "
          << int{b.character} << "/" << int{b.attribute} << " byte by byte; ";
      break;
    }
  }
  if (fast.display_row != general.display_row ||
      fast.display_column != general.display_column) {
    out << "display cursor " << fast.display_row << "," << fast.display_column
        << " fast, " << general.display_row << "," << general.display_column
        << " byte by byte; ";
  }
  if (fast.logical.row != general.logical.row ||
      fast.logical.column != general.logical.column) {
    out << "logical cursor " << int{fast.logical.row} << ","
        << int{fast.logical.column} << " fast, " << int{general.logical.row}
        << "," << int{general.logical.column} << " byte by byte; ";
  }
  if (fast.logical.output_column != general.logical.output_column) {
    out << "output column " << fast.logical.output_column << " fast, "
        << general.logical.output_column << " byte by byte; ";
  }
  if (fast.stdout_bytes != general.stdout_bytes) {
    out << "standard output: "
        << service_run::same_bytes(fast.stdout_bytes, general.stdout_bytes)
               .message()
        << "; ";
  }
  if (fast.console_output != general.console_output) out << "bells differ; ";
  return out.str();
}

// Runs `before`, then writes `text`, with the fast paths on or off.
Outcome run_write(const sim::Machine& machine,
                  const std::function<void()>& before, const std::string& text,
                  bool fast) {
  const FastPaths paths(fast);
  Outcome outcome;
  sim::Result r;
  try {
    r = run_services(machine, [&] {
      before();
      print_text(literal(text));
      outcome.logical = runtime::console_cursor();
    });
  } catch (const std::logic_error& e) {  // a store outside the screen, say
    outcome.refused = e.what();
    return outcome;
  }
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
  outcome.cells = r.cells;
  outcome.display_row = r.cursor_row;
  outcome.display_column = r.cursor_column;
  outcome.console_output = r.console_output;
  outcome.stdout_bytes = r.stdout_bytes;
  return outcome;
}

// The lengths tried from a column with `left` cells left on its row: around
// the row's end from there and around a whole row, 79 to 81 among them.
std::set<int> lengths_around_the_row_end(int columns, int left) {
  std::set<int> lengths{1, 2, 79, 80, 81, columns - 1, columns, columns + 1};
  for (int near = left - 1; near <= left + 2; ++near) lengths.insert(near);
  std::erase_if(lengths, [](int length) { return length < 1; });
  return lengths;
}

struct Geometry {
  const char* name;
  uint8_t mode;
  uint8_t columns;
};

constexpr Geometry kGeometries[] = {
    {"80_columns", 3, 80},
    {"40_columns", 1, 40},
};

sim::Machine machine_of(const Geometry& g) {
  sim::Machine m;
  m.mode = g.mode;
  m.columns = g.columns;
  // Cells that no text writes: every stored cell shows, by its attribute
  // too, and so does a scroll.
  m.initial_cells = unit::lettered_rows(g.columns, 25, 0x1E);
  return m;
}

class WriteTextPaths : public testing::TestWithParam<Geometry> {};

// From every column of a row in the window, of the window's bottom row
// (where a wrap scrolls) and of the reserved bottom row, and with a wrap
// pending at the end of each, texts of lengths around the row's end; plain
// texts and texts with a control byte at their start, middle or end.
TEST_P(WriteTextPaths, TheScreenShowsWhatByteByByteShows) {
  const Geometry& g = GetParam();
  const sim::Machine machine = machine_of(g);
  const int columns = g.columns;
  for (const int row : {10, 24, 25}) {
    // Column columns + 1: a full row written, its wrap pending.
    for (int column = 1; column <= columns + 1; ++column) {
      const auto before = [row, column, columns] {
        if (column <= columns) {
          locate(static_cast<int16_t>(row), static_cast<int16_t>(column));
        } else {
          locate(static_cast<int16_t>(row), static_cast<int16_t>(columns));
          print_text("<");
        }
      };
      std::vector<std::string> texts;
      for (const int length :
           lengths_around_the_row_end(columns, columns - (column - 1))) {
        texts.push_back(plain_text(length));
      }
      const int left = columns + 1 - column;
      if (left >= 3) {
        for (const char control : {'\x00', '\x07', '\x0D', '\x1F'}) {
          std::string text = plain_text(left);
          text.front() = control;
          texts.push_back(text);
          text = plain_text(left);
          text[text.size() / 2] = control;
          texts.push_back(text);
          text = plain_text(left);
          text.back() = control;
          texts.push_back(text);
        }
      }
      for (const std::string& text : texts) {
        const Outcome fast = run_write(machine, before, text, true);
        const Outcome general = run_write(machine, before, text, false);
        const std::string differs = difference(fast, general, columns);
        ASSERT_EQ(differs, "")
            << "a text of " << text.size() << " bytes (first "
            << int{static_cast<uint8_t>(text.front())} << ", last "
            << int{static_cast<uint8_t>(text.back())} << ") from row " << row
            << ", column " << column;
      }
    }
  }
}

// From every output column up to past the row's end, and far past it, texts
// of lengths around the row's end; plain texts and texts with control bytes
// (line ends, a tab, a form feed).
TEST_P(WriteTextPaths, RedirectedOutputIsWhatByteByByteWrites) {
  const Geometry& g = GetParam();
  sim::Machine machine = service_run::redirected_machine();
  machine.mode = g.mode;
  machine.columns = g.columns;
  const int columns = g.columns;
  std::vector<int> start_columns;
  for (int column = 1; column <= columns + 2; ++column) {
    start_columns.push_back(column);
  }
  start_columns.push_back(300);
  for (const int column : start_columns) {
    // The output column is moved by a text from column 1, which never has
    // a line end written before it.
    const std::string lead(static_cast<std::size_t>(column - 1), '-');
    const auto before = [&lead] {
      if (!lead.empty()) print_text(literal(lead));
    };
    std::vector<std::string> texts;
    for (const int length : lengths_around_the_row_end(
             columns, column <= columns ? columns - (column - 1) : 0)) {
      texts.push_back(plain_text(length));
    }
    for (const char control : {'\x0A', '\x0D', '\x09', '\x0C', '\x1F'}) {
      texts.push_back(plain_text(3) + control + plain_text(4));
      texts.push_back(plain_text(6) + control);
    }
    for (const std::string& text : texts) {
      const Outcome fast = run_write(machine, before, text, true);
      const Outcome general = run_write(machine, before, text, false);
      const std::string differs = difference(fast, general, columns);
      ASSERT_EQ(differs, "") << "a text of " << text.size() << " bytes (last "
                             << int{static_cast<uint8_t>(text.back())}
                             << ") from output column " << column;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Geometries, WriteTextPaths,
                         testing::ValuesIn(kGeometries), named_cases::by_name);

// ---------------------------------------------------------------------------
// The texts the fast paths exist for take them
// ---------------------------------------------------------------------------

struct PathCase {
  const char* name;
  Geometry geometry;
  bool redirected;
  std::function<void()> before;  // in the run, before the text
  std::function<void()> write;
  bool byte_by_byte;  // the text is written byte by byte
};

const std::string kFullRow = plain_text(80);
const std::string kRowAndOne = plain_text(81);
const std::string kLong = plain_text(300);

const PathCase kPathCases[] = {
    {"program_literal_at_column_1", kGeometries[0], false, [] {},
     [] { print_text("Security Levels Match"); }, false},
    {"text_of_the_run_at_column_1", kGeometries[0], false, [] {},
     [] { print_text(literal("100")); }, false},
    {"blanks_and_bytes_from_80h", kGeometries[0], false, [] {},
     [] { print_text(literal(" \x80 \xFF ")); }, false},
    {"a_full_row_from_column_1", kGeometries[0], false, [] {},
     [] { print_text(literal(kFullRow)); }, false},
    {"the_rest_of_the_row_exactly", kGeometries[0], false,
     [] { locate(5, 71); }, [] { print_text("ABCDEFGHIJ"); }, false},
    {"after_the_line_end_before_it", kGeometries[0], false,
     [] { locate(5, 75); }, [] { print_text("ABCDEFGHIJ"); }, false},
    {"after_a_pending_wrap", kGeometries[0], false,
     [] { print_text(literal(kFullRow)); }, [] { print_text("next"); }, false},
    {"a_full_row_on_40_columns", kGeometries[1], false, [] {},
     [] { print_text(literal(kFullRow.substr(0, 40))); }, false},
    {"a_row_and_one_byte", kGeometries[0], false, [] {},
     [] { print_text(literal(kRowAndOne)); }, true},
    {"a_row_and_one_byte_on_40_columns", kGeometries[1], false, [] {},
     [] { print_text(literal(kRowAndOne.substr(0, 41))); }, true},
    {"program_literal_with_a_control_byte", kGeometries[0], false, [] {},
     [] { print_text("AB\x1F"); }, true},
    {"a_text_with_a_control_byte", kGeometries[0], false, [] {},
     [] { print_text(literal("AB\x1F")); }, true},
    {"redirected_program_literal", kGeometries[0], true, [] {},
     [] { print_text("Security Levels Match"); }, false},
    {"redirected_text_longer_than_a_row", kGeometries[0], true, [] {},
     [] { print_text(literal(kLong)); }, false},
    {"redirected_text_with_a_line_end", kGeometries[0], true, [] {},
     [] { print_text(literal("A\rB")); }, true},
};

class FastPathTaken : public testing::TestWithParam<PathCase> {};

TEST_P(FastPathTaken, OrNotAsTheTextAsks) {
  const PathCase& c = GetParam();
  sim::Machine machine =
      c.redirected ? service_run::redirected_machine() : machine_of(c.geometry);
  machine.mode = c.geometry.mode;
  machine.columns = c.geometry.columns;
  uint32_t texts_by_byte = 0;
  const sim::Result r = run_services(machine, [&c, &texts_by_byte] {
    c.before();
    const uint32_t from = runtime::write_text_paths.texts_by_byte;
    c.write();
    texts_by_byte = runtime::write_text_paths.texts_by_byte - from;
  });
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
  EXPECT_EQ(texts_by_byte, c.byte_by_byte ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Texts, FastPathTaken, testing::ValuesIn(kPathCases),
                         named_cases::by_name);

}  // namespace
