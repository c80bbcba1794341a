// The BIOS video services the console needs: mode, rows, cursor, scrolling,
// mode set, scan lines and palette.
#include <stdint.h>

#include "platform/dos/bios_video.h"
#include "platform/dos/far_memory.h"
#include "platform/pc.h"

namespace pc {

using dos::bios_video;
using dos::bios_video_request;
using dos::high;
using dos::low;
using dos::word;

VideoMode video_mode() {
  const auto r = bios_video({0x0F00, 0, 0, 0});
  return VideoMode{static_cast<uint8_t>(low(r.ax) & 0x7F), high(r.ax),
                   high(r.bx)};
}

uint8_t video_rows() {
  // Without the service DL keeps the 0 we put there. An EGA whose DL is the
  // number of rows gives one more: the runtime takes care of it.
  const auto r = bios_video({0x1130, 0x0000, 0, 0});
  return low(r.dx) == 0 ? 25 : static_cast<uint8_t>(low(r.dx) + 1);
}

Cursor cursor(uint8_t page) {
  const auto r = bios_video({0x0300, word(page, 0), 0, 0});
  return Cursor{high(r.dx), low(r.dx), r.cx};
}

void set_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
  bios_video_request({0x0200, word(page, 0), 0, word(row, column)});
}

// Some 386 BIOSes hang unless AL holds the current video mode (the byte at
// 0040:0049h).
void set_cursor_shape(uint16_t shape) {
  const uint8_t mode =
      dos::far_read_byte(dos::kBiosDataSegment, dos::kVideoModeByte);
  bios_video_request({word(0x01, mode), 0, shape, 0});
}

void scroll_up(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right,
               uint8_t lines, uint8_t attribute) {
  bios_video_request({word(0x06, lines), word(attribute, 0), word(top, left),
                      word(bottom, right)});
}

void select_400_scan_lines() { bios_video_request({0x1202, 0x0030, 0, 0}); }

void set_video_mode(uint8_t mode) {
  bios_video_request({word(0x00, mode), 0, 0, 0});
}

void set_palette(const uint8_t registers_and_border[17]) {
  // ES:DX names the 17 bytes; ES is our segment during the call.
  bios_video_request({0x1002, 0, 0,
                      static_cast<uint16_t>(
                          reinterpret_cast<uintptr_t>(registers_and_border))});
}

}  // namespace pc
