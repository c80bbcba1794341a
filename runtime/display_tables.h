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
constexpr const ScreenSize* find_screen_size(uint8_t columns, uint8_t rows) {
  for (const ScreenSize& size : kScreenSizes) {
    if (size.columns == columns && size.rows == rows) return &size;
  }
  return nullptr;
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
