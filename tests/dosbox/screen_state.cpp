// The screen and DOS state as the DOSBox tests compare it: video mode,
// columns, rows, active page, cursor position and shape, the BREAK setting,
// the INT 24h vector, on a VGA the palette registers and border colour,
// then every cell of the active page as hexadecimal
// character-attribute pairs, one line per row.
#include "tests/dosbox/screen_state.h"

#include <stdint.h>

#include "tests/dosbox/helper_dos.h"

namespace helper {
namespace {

struct Video {
  uint8_t mode;
  uint8_t columns;
  uint8_t page;
  uint8_t rows;
  uint8_t cursor_row;
  uint8_t cursor_column;
  uint16_t cursor_shape;
};

Video read_video() {
  Video v{};
  uint16_t ax = 0x0F00;
  uint16_t bx = 0;
  asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
               : "+a"(ax), "+b"(bx)
               :
               : "cx", "dx", "si", "di", "cc");
  v.mode = static_cast<uint8_t>(ax & 0x7F);
  v.columns = static_cast<uint8_t>(ax >> 8);
  v.page = static_cast<uint8_t>(bx >> 8);

  // INT 10h 1130h: DL = rows - 1; a BIOS without it leaves DL at 0.
  ax = 0x1130;
  bx = 0;
  uint16_t dx = 0;
  asm volatile(
      "pushw %%bp\n\tpushw %%es\n\tint $0x10\n\tpopw %%es\n\t"
      "popw %%bp"
      : "+a"(ax), "+b"(bx), "+d"(dx)
      :
      : "cx", "si", "di", "cc");
  v.rows = (dx & 0xFF) == 0 ? 25 : static_cast<uint8_t>((dx & 0xFF) + 1);

  ax = 0x0300;
  bx = static_cast<uint16_t>(v.page << 8);
  uint16_t cx;
  asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
               : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx)
               :
               : "si", "di", "cc");
  v.cursor_row = static_cast<uint8_t>(dx >> 8);
  v.cursor_column = static_cast<uint8_t>(dx);
  v.cursor_shape = cx;
  return v;
}

// On a VGA (display combination code 07h or 08h): the 16 palette
// registers and the border colour (INT 10h 1009h). False elsewhere.
bool read_vga_palette(uint8_t palette[17]) {
  uint16_t ax = 0x1A00;
  uint16_t bx = 0;
  asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
               : "+a"(ax), "+b"(bx)
               :
               : "cx", "dx", "si", "di", "cc");
  const uint8_t code = static_cast<uint8_t>(bx);
  if ((ax & 0xFF) != 0x1A || (code != 0x07 && code != 0x08)) return false;
  ax = 0x1009;
  asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
               : "+a"(ax)
               : "d"(palette)
               : "bx", "cx", "si", "di", "memory", "cc");
  return true;
}

uint8_t break_setting() {
  uint16_t ax = 0x3300;
  uint16_t dx = 0;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx));
  return static_cast<uint8_t>(dx);
}

}  // namespace

void write_screen_state(ResultFile& result) {
  const Video v = read_video();
  result.line("mode", v.mode, 2);
  result.line("columns", v.columns, 2);
  result.line("rows", v.rows, 2);
  result.line("page", v.page, 2);
  result.line("cursor_row", v.cursor_row, 2);
  result.line("cursor_column", v.cursor_column, 2);
  result.line("cursor_shape", v.cursor_shape, 4);
  result.line("break", break_setting(), 2);
  result.pointer("int24", get_vector(0x24));
  uint8_t palette[17];
  if (read_vga_palette(palette)) {
    result.text("palette=");
    for (uint8_t value : palette) result.hex(value, 2);
    result.text("\r\n");
  }

  // Text modes only: the page starts at the BIOS's regen start offset.
  const bool text_mode = v.mode <= 3 || v.mode == 7;
  result.line("text_mode", text_mode ? 1 : 0, 1);
  if (!text_mode) return;
  const uint16_t segment = v.mode == 7 ? 0xB000 : 0xB800;
  uint16_t offset = peek_word(0x0040, 0x004E);
  for (uint8_t row = 0; row < v.rows; ++row) {
    result.text("row=");
    for (uint8_t column = 0; column < v.columns; ++column, offset += 2) {
      result.hex(peek(segment, offset), 2);
      result.hex(peek(segment, static_cast<uint16_t>(offset + 1)), 2);
    }
    result.text("\r\n");
  }
}

}  // namespace helper
