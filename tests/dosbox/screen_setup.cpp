// MVSETUP.COM, the screen and DOS state a DOSBox test starts from. Words,
// done in order, numbers in hexadecimal:
//   M=xx    set video mode xx (INT 10h 00h)
//   L50     load the 8x8 font: 50 rows on a VGA, 43 on an EGA
//   C=rrcc  cursor to row rr, column cc (0-based) of the active page
//   S=xxxx  cursor shape (start line high, end line low)
//   F       fill the screen with 'X' in attribute 1Eh
//   P       set all 16 palette registers to 3Fh and the border to 01h
//           (EGA and VGA)
//   B=x     DOS Ctrl-Break checking off (0) or on (1)
#include <stdint.h>

#include "tests/dosbox/helper_dos.h"
#include "tests/dosbox/helper_text.h"

namespace {

void video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  asm volatile(
      "pushw %%bp\n\tpushw %%es\n\tint $0x10\n\tpopw %%es\n\t"
      "popw %%bp"
      : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
      :
      : "si", "di", "memory", "cc");
}

uint8_t active_page() {
  uint16_t ax = 0x0F00;
  uint16_t bx = 0;
  asm volatile("pushw %%bp\n\tint $0x10\n\tpopw %%bp"
               : "+a"(ax), "+b"(bx)
               :
               : "cx", "dx", "si", "di", "cc");
  return static_cast<uint8_t>(bx >> 8);
}

uint16_t value_of(const char* word) {
  uint16_t value;
  if (word[1] != '=' || !helper::parse_hex(word + 2, value)) {
    helper::fail("MVSETUP: bad word");
  }
  return value;
}

void fill_screen() {
  const uint8_t page = active_page();
  const uint16_t rows = static_cast<uint16_t>(helper::peek(0x40, 0x84) + 1);
  const uint16_t columns = helper::peek_word(0x40, 0x4A);
  video(0x0200, static_cast<uint16_t>(page << 8), 0, 0);
  video(0x0958, static_cast<uint16_t>(page << 8 | 0x1E),
        static_cast<uint16_t>((rows < 25 ? 25 : rows) * columns), 0);
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  helper::Arguments args;
  for (uint8_t i = 0; i < args.count(); ++i) {
    const char* word = args[i];
    switch (word[0]) {
      case 'M':
        video(value_of(word) & 0xFF, 0, 0, 0);
        break;
      case 'L':
        video(0x1112, 0, 0, 0);
        break;
      case 'C':
        video(0x0200, static_cast<uint16_t>(active_page() << 8), 0,
              value_of(word));
        break;
      case 'S':
        video(0x0100, 0, value_of(word), 0);
        break;
      case 'F':
        fill_screen();
        break;
      case 'P': {
        static constexpr uint8_t kScrambled[17] = {
            0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
            0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x01};
        video(0x1002, 0, 0, helper::near_offset(kScrambled));
        break;
      }
      case 'B': {
        uint16_t ax = 0x3301;
        uint16_t dx = value_of(word) & 1;
        asm volatile("int $0x21" : "+a"(ax), "+d"(dx));
        break;
      }
      default:
        helper::fail("MVSETUP: unknown word");
    }
  }
  helper::exit(0);
}
