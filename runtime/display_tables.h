// Fixed facts of the PC text display that the console relies on.
#pragma once

#include <stdint.h>

namespace runtime {

// Which adapters show a text geometry. A colour display that shows 200
// scan lines has room for 25 rows only.
enum class ShownBy : uint8_t { AnyAdapter, EgaOrVga, Vga };

// The text geometries the console works in: who shows each and the bytes
// of one of its display pages. Any other geometry is reset to 25 rows.
struct ScreenSize {
  uint8_t columns;
  uint8_t rows;
  ShownBy shown_by;
  uint16_t page_bytes;
};

constexpr ScreenSize kScreenSizes[] = {
    {40, 25, ShownBy::AnyAdapter, 2048}, {80, 25, ShownBy::AnyAdapter, 4096},
    {40, 43, ShownBy::EgaOrVga, 3696},   {80, 43, ShownBy::EgaOrVga, 7136},
    {40, 50, ShownBy::Vga, 4256},        {80, 50, ShownBy::Vga, 8256},
};

// The entry for a geometry; none for one the console does not work in.
//
// `counted_rows` is the BIOS's row count (pc::video_rows): the last row's
// number plus one. The IBM EGA and some other EGA cards give the number of
// rows where the last row's number belongs, so their count is one more than
// the rows. No geometry has one row more than another, so a count one more
// than a geometry's rows (26, 44, 51) can only be that, and is taken for it.
constexpr const ScreenSize* find_screen_size(uint8_t columns,
                                             uint8_t counted_rows) {
  for (const ScreenSize& size : kScreenSizes) {
    // The count less the rows is 0 or 1.
    const uint8_t over = static_cast<uint8_t>(counted_rows - size.rows);
    if (size.columns == columns && over <= 1) return &size;
  }
  return nullptr;
}

// No count could mean two geometries.
constexpr bool counts_are_unambiguous() {
  for (const ScreenSize& one : kScreenSizes) {
    for (const ScreenSize& other : kScreenSizes) {
      if (one.columns == other.columns && one.rows + 1 == other.rows) {
        return false;
      }
    }
  }
  return true;
}
static_assert(counts_are_unambiguous());

// What the BIOS's own video modes show, by mode number, as INT 10h 0Fh
// gives it (bit 7, set when a mode set kept display memory, taken off).
enum class ModeKind : uint8_t { Text, Graphics, Reserved };

constexpr ModeKind kBiosModes[] = {
    ModeKind::Text,      // 00h: 40x25, colour burst off
    ModeKind::Text,      // 01h: 40x25
    ModeKind::Text,      // 02h: 80x25, colour burst off
    ModeKind::Text,      // 03h: 80x25
    ModeKind::Graphics,  // 04h: 320x200, 4 colours
    ModeKind::Graphics,  // 05h: 320x200, 4 colours, colour burst off
    ModeKind::Graphics,  // 06h: 640x200, 2 colours
    ModeKind::Text,      // 07h: 80x25 monochrome
    ModeKind::Graphics,  // 08h: 160x200, 16 colours (PCjr, Tandy 1000)
    ModeKind::Graphics,  // 09h: 320x200, 16 colours (PCjr, Tandy 1000)
    ModeKind::Graphics,  // 0Ah: 640x200, 4 colours (PCjr, Tandy 1000)
    ModeKind::Reserved,  // 0Bh: used inside the EGA BIOS
    ModeKind::Reserved,  // 0Ch: used inside the EGA BIOS
    ModeKind::Graphics,  // 0Dh: 320x200, 16 colours (EGA, VGA)
    ModeKind::Graphics,  // 0Eh: 640x200, 16 colours (EGA, VGA)
    ModeKind::Graphics,  // 0Fh: 640x350 monochrome (EGA, VGA)
    ModeKind::Graphics,  // 10h: 640x350, 16 colours (EGA, VGA)
    ModeKind::Graphics,  // 11h: 640x480, 2 colours (MCGA, VGA)
    ModeKind::Graphics,  // 12h: 640x480, 16 colours (VGA)
    ModeKind::Graphics,  // 13h: 320x200, 256 colours (MCGA, VGA)
};
static_assert(sizeof kBiosModes == 0x14);

// Whether `mode` is one of the BIOS's graphics modes. 0Bh and 0Ch are
// none, and neither is any mode from 14h up: those are an adapter's own,
// and what one shows differs from card to card (132-column text on many
// SVGAs, graphics on others), so the console takes no graphics mode for
// granted there and keeps to what it does in a text mode.
//
// Tried and left out (g++ 12.2): the table read as a 32-bit mask of the
// graphics modes, worked out as the program is compiled, 12 bytes fewer
// for one instruction a run more.
constexpr bool bios_graphics_mode(uint8_t mode) {
  return mode < sizeof kBiosModes && kBiosModes[mode] == ModeKind::Graphics;
}

// The cursor shape a text mode comes back with when the shape found cannot:
// scan lines 7 to 7 of the 8-line cells in which the BIOS numbers the
// colour modes' lines and those of 43 or 50 rows, 12 to 12 of the
// monochrome mode's 14-line cells at 25 rows.
constexpr uint16_t usual_cursor_shape(uint8_t mode, uint8_t rows) {
  return mode == 7 && rows == 25 ? 0x0C0C : 0x0707;
}

// The default palettes loaded on EGA and VGA adapters: 16 registers and the
// border colour (black).
enum class PaletteKind : uint8_t { Monochrome, Colour200Line, Colour };

constexpr uint8_t kPalettes[3][17] = {
    // Monochrome text mode.
    {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x00, 0x18, 0x18, 0x18,
     0x18, 0x18, 0x18, 0x18, 0x00},
    // Colour text mode on a 200-line colour display.
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13,
     0x14, 0x15, 0x16, 0x17, 0x00},
    // Colour text mode on any other colour display.
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B,
     0x3C, 0x3D, 0x3E, 0x3F, 0x00},
};

constexpr const uint8_t* palette_for(PaletteKind kind) {
  return kPalettes[static_cast<uint8_t>(kind)];
}

}  // namespace runtime
