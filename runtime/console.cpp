#include "runtime/console.h"

#include "platform/pc.h"
#include "runtime/adapter_class.h"
#include "runtime/display_tables.h"
#include "runtime/error_numbers.h"
#include "runtime/error_report.h"
#include "runtime/service_call.h"
#include "runtime/standard_output.h"

namespace runtime {
namespace {

constexpr uint8_t kTextAttribute = 0x07;
constexpr uint8_t kFillAttribute = 0x07;
using pc::kHiddenCursorShape;
constexpr uint16_t kShapeUnknown = 0xFFFF;

struct ConsoleState {
  uint8_t columns;
  uint8_t rows;
  uint8_t window_top;
  uint8_t window_bottom;
  // The logical cursor, from 1.
  uint8_t cursor_column;  // columns + 1 while a wrap is pending
  uint8_t cursor_row;
  uint8_t active_page;
  uint16_t page_offset;  // of the active page in display memory
  uint8_t mode;          // the text mode in use once the screen is prepared
  AdapterInfo adapter;
  bool output_redirected;
  bool input_redirected;
  uint16_t output_column;
  bool screen_used;
  bool scroll_pending;
  bool mode_reset_pending;
  uint16_t startup_cursor_shape;
  uint16_t shape_sent;
};

constinit ConsoleState console{};

bool is_console_device(uint16_t handle) {
  uint16_t info = 0;
  // A handle whose device information cannot be read counts as redirected.
  if (!pc::device_information(handle, info)) return false;
  using namespace pc::device_info;
  return (info & kCharacterDevice) != 0 &&
         (info & (kConsoleInput | kConsoleOutput)) != 0;
}

bool ega_or_vga() {
  return console.adapter.adapter == Adapter::Ega ||
         console.adapter.adapter == Adapter::Vga;
}

// A mode reset picks the monochrome text mode for a monochrome display, on
// every adapter that has that mode. MCGA has none: its monochrome monitor
// shows the colour text modes in shades of grey.
bool monochrome_text_mode_wanted() {
  if (console.adapter.adapter == Adapter::Mcga) return false;
  return console.adapter.monochrome_display ||
         console.adapter.adapter == Adapter::Monochrome ||
         console.adapter.adapter == Adapter::Hercules;
}

// Whether the adapter in use shows the geometries of `shown_by`.
bool shown(ShownBy shown_by) {
  switch (shown_by) {
    case ShownBy::AnyAdapter:
      return true;
    case ShownBy::EgaOrVga:
      return ega_or_vga() && !console.adapter.colour_200_line;
    case ShownBy::Vga:
      return console.adapter.adapter == Adapter::Vga &&
             !console.adapter.colour_200_line;
  }
  return false;
}

// The BIOS's text modes in its table of modes are those usable_text_mode
// tests for.
constexpr bool text_modes_are_0_to_3_and_7() {
  for (uint8_t mode = 0; mode < sizeof kBiosModes; ++mode) {
    const bool text = mode <= 3 || mode == 7;
    if ((kBiosModes[mode] == ModeKind::Text) != text) return false;
  }
  return true;
}
static_assert(text_modes_are_0_to_3_and_7());

// The size of the text mode found, when the console can work in it.
const ScreenSize* usable_text_mode(const pc::VideoMode& found, uint8_t rows) {
  // The BIOS's text modes as two compares, which the table of its modes
  // holds to (a lookup in it was 16 bytes and 5 instructions a run more,
  // g++ 12.2).
  const bool colour_text = found.mode <= 3;
  const bool mono_text = found.mode == 7 && found.columns == 80;
  if (!colour_text && !mono_text) return nullptr;
  const ScreenSize* size = find_screen_size(found.columns, rows);
  if (size == nullptr || !shown(size->shown_by)) return nullptr;
  return size;
}

void use_display_layout() {
  pc::set_display_layout(pc::DisplayLayout{
      .segment = console.mode == 7 ? uint16_t{0xB000} : uint16_t{0xB800},
      .page_offset = console.page_offset,
      .columns = console.columns,
      .rows = console.rows,
      .page = console.active_page,
      .wait_for_retrace = console.adapter.adapter == Adapter::Cga,
  });
}

void load_palette() {
  if (!ega_or_vga()) return;
  const PaletteKind kind = console.mode == 7 ? PaletteKind::Monochrome
                           : console.adapter.colour_200_line
                               ? PaletteKind::Colour200Line
                               : PaletteKind::Colour;
  pc::set_palette(palette_for(kind));
}

void scroll_window() {
  pc::scroll_up(console.window_top - 1, 0, console.window_bottom - 1,
                console.columns - 1, 1, kFillAttribute);
}

// The first output to the screen: the mode reset and scroll left pending at
// the start, and the palette. Out of line, as it runs once a run: taken into
// prepare_screen's callers it was 216 bytes more for 4 instructions fewer
// (g++ 12.2, which keeps it out of line without being told, too).
[[gnu::noinline]] void set_up_screen() {
  console.screen_used = true;
  if (console.mode_reset_pending) {
    const bool vga_class = console.adapter.adapter == Adapter::Vga ||
                           console.adapter.adapter == Adapter::Mcga;
    if (vga_class) pc::select_400_scan_lines();
    pc::set_video_mode(console.mode);
    use_display_layout();
    console.shape_sent = kShapeUnknown;  // a mode set shows the cursor
  }
  if (console.scroll_pending) scroll_window();
  load_palette();
}

// Taken into every output to the screen: only the first sets it up.
[[gnu::always_inline]] inline void prepare_screen() {
  if (!console.screen_used) set_up_screen();
}

// Puts the display's cursor at the logical cursor. Tried and left out
// (g++ 12.2): the row and the column read as one word less 0101h, as they
// lie side by side, 35 instructions a run fewer with the texts on the
// screen and 10 on NUL, for 12 bytes; this taken into its two callers, 15
// and 5 fewer for 40 bytes.
void place_display_cursor() {
  pc::set_cursor_position(console.active_page, console.cursor_row - 1,
                          console.cursor_column - 1);
}

// Puts the display's cursor at the logical cursor, hidden.
void place_hidden_cursor() {
  place_display_cursor();
  if (console.shape_sent != kHiddenCursorShape) {
    pc::set_cursor_shape(kHiddenCursorShape);
    console.shape_sent = kHiddenCursorShape;
  }
}

// The cursor moves as for a line end written through DOS; from the
// window's bottom row or the reserved row below it, the window scrolls.
void line_break() {
  const bool scrolls = console.cursor_row >= console.window_bottom;
  advance_cursor_line();
  if (scrolls) scroll_window();
}

void store_char(uint8_t byte) {
  if (console.cursor_column > console.columns) line_break();
  pc::store_cells(console.cursor_row - 1, console.cursor_column - 1, &byte, 1,
                  kTextAttribute);
  ++console.cursor_column;
}

bool inside_window() {
  return console.cursor_row >= console.window_top &&
         console.cursor_row <= console.window_bottom;
}

bool can_move_down() {
  return inside_window() && console.cursor_row < console.window_bottom;
}

bool can_move_up() {
  return inside_window() && console.cursor_row > console.window_top;
}

void blank_screen() {
  pc::scroll_up(console.window_top - 1, 0, console.window_bottom - 1,
                console.columns - 1, 0, kFillAttribute);
  pc::scroll_up(console.rows - 1, 0, console.rows - 1, console.columns - 1, 0,
                kFillAttribute);
  console.cursor_row = console.window_top;
  console.cursor_column = 1;
}

// Taken into write_char: out of line it was 40 instructions a run more with
// the texts on NUL (10 fewer on the screen), and 20 bytes more (g++ 12.2).
void write_redirected(uint8_t byte) {
  if (byte == 0x0D || byte == 0x0A) {
    static constexpr uint8_t kLineEnd[] = {0x0D, 0x0A};
    write_standard_output(kLineEnd, 2);
  } else {
    write_standard_output(byte);
  }
  if (byte >= 0x0A && byte <= 0x0D) {
    console.output_column = 1;
  } else if (byte == 0x09) {
    const uint16_t written = console.output_column - 1;
    console.output_column = static_cast<uint16_t>((written / 8 + 1) * 8 + 1);
  } else {
    ++console.output_column;
  }
}

// Acts on the screen for one byte; true when the byte was a control byte
// after which the display's cursor follows the logical cursor.
bool write_to_screen(uint8_t byte) {
  switch (byte) {
    case 0x0D:
    case 0x0A:
      line_break();
      return true;
    case 0x07:
      write_console_output(0x07);
      return true;
    case 0x09:
      do {
        store_char(' ');
      } while ((console.cursor_column - 1) % 8 != 0);
      return true;
    case 0x0B:
      console.cursor_row = console.window_top;
      console.cursor_column = 1;
      return true;
    case 0x0C:
      blank_screen();
      return true;
    case 0x1C:
      if (console.cursor_column < console.columns) {
        ++console.cursor_column;
      } else if (can_move_down()) {
        ++console.cursor_row;
        console.cursor_column = 1;
      } else {
        console.cursor_column = console.columns;
      }
      return true;
    case 0x1D:
      if (console.cursor_column > 1) {
        --console.cursor_column;
      } else if (can_move_up()) {
        --console.cursor_row;
        console.cursor_column = console.columns;
      }
      return true;
    case 0x1E:
      if (can_move_up()) --console.cursor_row;
      return true;
    case 0x1F:
      if (can_move_down()) ++console.cursor_row;
      return true;
    default:
      store_char(byte);
      return false;
  }
}

void write_char(uint8_t byte) {
  if (console.output_redirected) {
    write_redirected(byte);
    return;
  }
  prepare_screen();
  if (write_to_screen(byte)) place_hidden_cursor();
}

uint16_t current_column() {
  return console.output_redirected ? console.output_column
                                   : console.cursor_column;
}

#if MOLTVANE_TEST_HOOKS
bool fast_paths_taken() { return write_text_paths.fast_paths; }
void count_text_by_byte() { ++write_text_paths.texts_by_byte; }
#else
constexpr bool fast_paths_taken() { return true; }
void count_text_by_byte() {}
#endif

bool holds_control_byte(const uint8_t* bytes, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    if (bytes[i] < 0x20) return true;
  }
  return false;
}

void write_text(TextRef text) {
  const uint16_t length = text.length();
  // An empty text writes nothing: no line end before it either, even when a
  // redirected output's column has passed the end of the line.
  if (length == 0) return;
  // A text that does not fit on the rest of the line starts on the next
  // one.
  const uint16_t column = current_column();
  if (column > 1 && length > console.columns - (column - 1)) {
    write_char(0x0D);
  }

  // Two fast paths for a text without control bytes, each doing what
  // writing it byte by byte would do (tests/unit/write_text_paths_test.cpp
  // holds them to that): on a redirected output the text goes out at once,
  // 4,507 of a run's 9,610 instructions fewer with the texts on NUL; on the
  // screen a text that fits on the rest of the row is stored as one run of
  // cells, 6,978 of 11,681 fewer with the texts on the screen. Both cost 184
  // bytes (benchmarks/dos/count_instructions.py; g++ 12.2).
  const uint8_t* bytes = text.bytes();
  const bool plain = fast_paths_taken() &&
                     (text.known_plain() || !holds_control_byte(bytes, length));
  if (console.output_redirected) {
    // Bytes from 20h up leave the line as they are and move the column by
    // one each.
    if (plain) {
      write_standard_output(bytes, length);
      console.output_column += length;
      return;
    }
  } else if (plain && console.cursor_column - 1 + length <= console.columns) {
    prepare_screen();
    pc::store_cells(console.cursor_row - 1, console.cursor_column - 1, bytes,
                    length, kTextAttribute);
    console.cursor_column =
        static_cast<uint8_t>(console.cursor_column + length);
    return;
  }
  count_text_by_byte();
  for (uint16_t i = 0; i < length; ++i) write_char(bytes[i]);
}

}  // namespace

void console_setup() {
  console = ConsoleState{};
  console.output_column = 1;

  const pc::VideoMode found = pc::video_mode();
  const uint8_t counted_rows = pc::video_rows();
  console.adapter = classify_adapter();

  if (const ScreenSize* size = usable_text_mode(found, counted_rows)) {
    console.columns = found.columns;
    console.rows = size->rows;
    console.mode = found.mode;
    console.active_page = found.page;
    console.page_offset = static_cast<uint16_t>(found.page * size->page_bytes);
  } else {
    if (monochrome_text_mode_wanted()) {
      console.columns = 80;
      console.mode = 7;
    } else {
      console.columns = found.columns == 40 ? 40 : 80;
      console.mode = found.columns == 40 ? 1 : 3;
    }
    console.rows = 25;
    console.active_page = 0;
    console.mode_reset_pending = true;
  }
  console.window_top = 1;
  console.window_bottom = console.rows - 1;

  const pc::Cursor cursor = pc::cursor(found.page);
  console.shape_sent =
      console.mode_reset_pending ? kShapeUnknown : cursor.shape;
  // A hidden or inverted cursor comes back in the text mode's usual shape,
  // and so does one read in a graphics mode that the console replaced: that
  // shape means nothing in text cells (SeaVGABIOS gives 0000h in mode 13h).
  // A text mode replaced, as one of a geometry the console does not work
  // in, keeps the shape read: it was a text cursor's.
  const bool hidden_or_inverted = (cursor.shape >> 8) > (cursor.shape & 0xFF);
  const bool usual_shape =
      hidden_or_inverted ||
      (console.mode_reset_pending && bios_graphics_mode(found.mode));
  console.startup_cursor_shape =
      usual_shape ? usual_cursor_shape(console.mode, console.rows)
                  : cursor.shape;

  if (console.mode_reset_pending) {
    console.cursor_row = 1;
    console.cursor_column = 1;
  } else {
    console.cursor_row =
        cursor.row < console.rows ? cursor.row + 1 : console.rows;
    console.cursor_column =
        cursor.column < console.columns ? cursor.column + 1 : console.columns;
  }
  if (console.cursor_row == console.rows) {
    console.cursor_row = console.rows - 1;
    console.scroll_pending = true;
  }
  use_display_layout();

  console.output_redirected = !is_console_device(1);
  console.input_redirected = !is_console_device(0);
}

void console_restore() {
  if (!console.screen_used) return;
  load_palette();
  place_display_cursor();
  pc::set_cursor_shape(console.startup_cursor_shape);
  console.shape_sent = console.startup_cursor_shape;
}

[[gnu::noinline]] void print_text(TextRef text) {
  const ServiceCall call{__builtin_return_address(0)};
  write_text(text);
}

[[gnu::noinline]] void print_line(TextRef text) {
  const ServiceCall call{__builtin_return_address(0)};
  write_text(text);
  // Tried and left out (g++ 12.2): the line end written by a function of
  // its own, past write_char's tests, 80 instructions a run fewer with the
  // texts on NUL and 50 on the screen, for 60 bytes.
  write_char(0x0D);
}

[[gnu::noinline]] void clear_screen() {
  const ServiceCall call{__builtin_return_address(0)};
  prepare_screen();
  blank_screen();
  place_hidden_cursor();
}

[[gnu::noinline]] void locate(int16_t row, int16_t column) {
  const ServiceCall call{__builtin_return_address(0)};
  if (row < 1 || row > console.rows || column < 1 || column > console.columns) {
    raise_run_time_error(error::kIllegalFunctionCall);
  }
  prepare_screen();
  console.cursor_row = static_cast<uint8_t>(row);
  console.cursor_column = static_cast<uint8_t>(column);
  place_hidden_cursor();
}

void advance_cursor_line() {
  console.cursor_column = 1;
  if (console.cursor_row == console.rows) {
    console.cursor_row = console.window_bottom;
  } else if (console.cursor_row != console.window_bottom) {
    ++console.cursor_row;
  }
}

bool output_redirected() { return console.output_redirected; }
bool input_redirected() { return console.input_redirected; }

#if MOLTVANE_TEST_HOOKS
constinit WriteTextPaths write_text_paths{};

ConsoleCursor console_cursor() {
  return ConsoleCursor{console.cursor_row, console.cursor_column,
                       console.output_column};
}
#endif

}  // namespace runtime
