#include "platform/posix/display.h"

#include <unistd.h>

#include <algorithm>

#include "platform/emulated_pc/screen.h"
#include "platform/pc.h"
#include "platform/posix/terminal.h"

namespace posix_port {
namespace {

constexpr uint8_t kBlank = ' ';
constexpr uint8_t kNormalAttribute = 0x07;
constexpr uint16_t kStartupShape = 0x0607;

void draw_span(int row, int left, int right);
void draw_blank(int top, int left, int bottom, int right, uint8_t attribute);
void draw_scroll(int top, int left, int bottom, int right, int lines,
                 uint8_t attribute);

void note_cells_cut_off(int row, int left, int right);

// Draws every change of the grid on the terminal as it is made.
class TerminalDrawing final : public emulated_pc::ScreenObserver {
 public:
  void cells_written(int row, int left, int right) override {
    note_cells_cut_off(row, left, right);
    draw_span(row, left, right);
  }
  void scrolled(int top, int left, int bottom, int right, int lines,
                uint8_t attribute) override {
    if (lines == 0) {
      draw_blank(top, left, bottom, right, attribute);
    } else {
      draw_scroll(top, left, bottom, right, lines, attribute);
    }
  }
  void bell() override { vt::bell(); }
};

struct Display {
  Display() { screen.set_observer(&drawing); }

  TerminalDrawing drawing;
  // The cells, the page's cursor word and the display's cursor, as the
  // simulated PC of the tests has them too.
  emulated_pc::Screen screen{25, 80};
  bool cursor_hidden = false;
  bool cut_off = false;  // text was written where the terminal does not reach
};
Display display;
emulated_pc::Screen& screen = display.screen;

bool drawing() { return screen_fd() >= 0; }

int visible_rows() { return std::min(screen.rows(), terminal_rows()); }
int visible_columns() { return std::min(screen.columns(), terminal_columns()); }

bool blank(const emulated_pc::Cell& cell) {
  return cell.character == kBlank && cell.attribute == kNormalAttribute;
}

// Text written where the terminal does not reach is never seen, and the end
// of the run says so. Blank cells are no loss; cells that scroll up into the
// terminal later are drawn then, but were not seen when written.
void note_cells_cut_off(int row, int left, int right) {
  if (!drawing() || display.cut_off) return;
  const int first_cut = row >= terminal_rows() ? left : terminal_columns();
  for (int column = std::max(left, first_cut); column <= right; ++column) {
    if (!blank(screen.cell(row, column))) {
      display.cut_off = true;
      return;
    }
  }
}

// Draws the cells of `row` from `left` to `right` as the grid holds them.
void draw_span(int row, int left, int right) {
  if (!drawing() || row >= visible_rows()) return;
  right = std::min(right, visible_columns() - 1);
  if (left > right) return;
  vt::move_to(row, left);
  for (int column = left; column <= right; ++column) {
    const emulated_pc::Cell& drawn = screen.cell(row, column);
    vt::set_attribute(drawn.attribute);
    vt::put_glyph(drawn.character);
  }
}

void draw_blank(int top, int left, int bottom, int right, uint8_t attribute) {
  if (!drawing()) return;
  bottom = std::min(bottom, visible_rows() - 1);
  const int last_column = visible_columns() - 1;
  // Columns right of the grid are never drawn and stay blank, so a span
  // that reaches the grid's or the terminal's edge is erased to the end.
  const bool to_line_end =
      right >= last_column || right == screen.columns() - 1;
  right = std::min(right, last_column);
  if (left > right) return;
  vt::set_attribute(attribute);
  for (int row = top; row <= bottom; ++row) {
    vt::move_to(row, left);
    if (to_line_end) {
      vt::erase_to_line_end();
    } else {
      for (int column = left; column <= right; ++column) vt::put_glyph(kBlank);
    }
  }
}

void draw_scroll(int top, int left, int bottom, int right, int lines,
                 uint8_t attribute) {
  if (!drawing()) return;
  const int last_visible = std::min(bottom, visible_rows() - 1);
  if (top > last_visible) return;
  const bool whole_rows = left == 0 && (right == screen.columns() - 1 ||
                                        right >= terminal_columns() - 1);
  if (!whole_rows || top == last_visible) {
    for (int row = top; row <= last_visible; ++row) draw_span(row, left, right);
    return;
  }
  vt::set_scroll_region(top, last_visible);
  vt::set_attribute(attribute);
  vt::move_to(last_visible, 0);
  for (int i = 0; i < lines; ++i) vt::index_down();
  // Rows that came up from below the terminal's last row are drawn anew.
  if (bottom > last_visible) {
    for (int row = std::max(top, last_visible - lines + 1); row <= last_visible;
         ++row) {
      draw_span(row, left, right);
    }
  }
}

void redraw_after_stop();

// After every service: a visible cursor stands at the display's cursor. The
// drawing goes out when the program next waits or ends (flush_output).
void finish_drawing() {
  if (!drawing()) return;
  redraw_after_stop();
  const int row = std::min(screen.cursor_row(), terminal_rows() - 1);
  const int column = std::min(screen.cursor_column(), terminal_columns() - 1);
  vt::set_resting_cursor(row, column);
  if (!display.cursor_hidden) vt::move_to(row, column);
}

// After a stop the terminal showed other things (the shell's): the whole
// grid is drawn anew, from a terminal state that is not known.
void redraw_after_stop() {
  if (!terminal_taken_again() || !drawing()) return;
  forget_terminal_state();
  vt::set_attribute(kNormalAttribute);
  vt::erase_display();
  for (int row = 0; row < screen.rows(); ++row) {
    draw_span(row, 0, screen.columns() - 1);
  }
  vt::set_cursor_visible(!display.cursor_hidden);
  finish_drawing();
}

}  // namespace

void redraw_if_taken_again() { redraw_after_stop(); }

std::string cut_off_note() {
  if (!display.cut_off) return "";
  // A terminal of 40 columns and 25 rows or more shows all of the screen the
  // console lays out: from 40 to 79 columns it lays out 40, from 80 on 80,
  // and 43 or 50 rows only on a terminal of 43 or 50 rows or one row more.
  std::string note =
      "moltvane: text cut off: needs at least 40x25, the terminal is " +
      std::to_string(terminal_columns()) + "x" +
      std::to_string(terminal_rows()) + "\n";
  // On the terminal the line takes a row of its own, below the screen: the
  // row where the cursor rests, when nothing is shown on it.
  if (::isatty(2) == 0) return note;
  const int row = std::min(screen.cursor_row(), terminal_rows() - 1);
  bool row_free = screen.cursor_column() == 0;
  for (int column = 0; row_free && column < visible_columns(); ++column) {
    row_free = blank(screen.cell(row, column));
  }
  return row_free ? note : "\n" + note;
}

void teletype(uint8_t byte) {
  screen.teletype(byte);
  finish_drawing();
}

}  // namespace posix_port

namespace pc {

using posix_port::display;
using posix_port::screen;

// The terminal's width as a mode's columns; a terminal narrower than 80
// columns is a 40-column mode (01h), whose screen the console lays out so
// that nothing is cut off down to 40 columns. The console takes every width
// from 80 on that it has no layout for (100, 132) for 80 columns.
VideoMode video_mode() {
  const int width = posix_port::terminal_columns();
  const int columns = width < 80 ? 40 : std::min(width, 255);
  return VideoMode{
      .mode = columns == 40 ? uint8_t{1} : uint8_t{3},
      .columns = static_cast<uint8_t>(columns),
      .page = 0,
  };
}

// The terminal's height; the console takes a height it has no layout for
// (20, 24, 30) for 25 rows.
uint8_t video_rows() {
  return static_cast<uint8_t>(std::min(posix_port::terminal_rows(), 255));
}

// The terminal answers as a VGA with a colour display.
bool display_combination(uint8_t& code) {
  code = 0x08;
  return true;
}
bool ega_information(uint8_t& monochrome, uint8_t& switches) {
  monochrome = 0;
  switches = 0x09;
  return true;
}
uint8_t equipment_video_bits() { return 0x20; }
bool hercules_driver_present() { return false; }

// Where the cursor stood before the run is not asked of the terminal: the
// top left corner, in the usual shape.
Cursor cursor(uint8_t) {
  return Cursor{.row = 0, .column = 0, .shape = posix_port::kStartupShape};
}

void set_cursor_position(uint8_t, uint8_t row, uint8_t column) {
  screen.set_cursor_position(row, column);
  posix_port::finish_drawing();
}

void set_cursor_shape(uint16_t shape) {
  // Bit 5 of the start line switches the cursor off (2707h hides it).
  display.cursor_hidden = (shape & 0x2000) != 0;
  if (posix_port::drawing()) {
    if (!display.cursor_hidden) {
      posix_port::vt::move_to(
          std::min(screen.cursor_row(), posix_port::terminal_rows() - 1),
          std::min(screen.cursor_column(), posix_port::terminal_columns() - 1));
    }
    posix_port::vt::set_cursor_visible(!display.cursor_hidden);
  }
  posix_port::finish_drawing();
}

void set_display_layout(const DisplayLayout& layout) {
  screen.resize(layout.rows, layout.columns);
}

void store_cells(uint8_t row, uint8_t column, const uint8_t* chars,
                 uint16_t count, uint8_t attribute) {
  screen.store_cells(row, column, chars, count, attribute);
  posix_port::finish_drawing();
}

void scroll_up(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
               uint8_t lines, uint8_t attribute) {
  screen.scroll_up(top, left, bottom, right, lines, attribute);
  posix_port::finish_drawing();
}

// A terminal has no scan lines and no palette.
void select_400_scan_lines() {}
void set_palette(const uint8_t[17]) {}

void set_video_mode(uint8_t mode) {
  screen.set_mode(25, mode <= 1 ? 40 : 80);
  display.cursor_hidden = false;
  if (posix_port::drawing()) {
    posix_port::vt::reset_scroll_region();
    posix_port::vt::set_attribute(posix_port::kNormalAttribute);
    posix_port::vt::erase_display();
    posix_port::vt::set_cursor_visible(true);
  }
  posix_port::finish_drawing();
}

}  // namespace pc
