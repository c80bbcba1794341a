// MVPROBE.COM FILE: writes to FILE the display adapter's answers to the
// questions the program asks at its start, so that a test can tell what the
// program saw: the video mode (INT 10h 0Fh), the row count (INT 10h 1130h
// and the BIOS data byte 0040:0084h), the display combination code (INT 10h
// 1A00h), the EGA information (INT 10h 12h BL = 10h), the equipment bits,
// the Hercules driver's answer (INT 10h EFh) and the BIOS data bytes of the
// EGA and VGA. With MVVIDEO.COM resident it first writes how many calls
// MVVIDEO answered.
#include <stdint.h>

#include "tests/dosbox/helper_dos.h"
#include "tests/dosbox/helper_text.h"

namespace {

struct Registers {
  uint16_t ax, bx, cx, dx;
};

Registers video(Registers r) {
  asm volatile(
      "pushw %%bp\n\tpushw %%es\n\tint $0x10\n\tpopw %%es\n\t"
      "popw %%bp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
      :
      : "si", "di", "memory", "cc");
  return r;
}

constinit helper::ResultFile result;

void bios_byte(const char* key, uint16_t offset) {
  result.line(key, helper::peek(0x40, offset), 2);
}

// MVVIDEO.COM's counts, when it is the INT 10h handler: see
// resident_video.S.
void resident_counts() {
  static constexpr char kSignature[] = "MVVIDEO";
  const uint16_t segment = helper::get_vector(0x10).segment;
  for (uint16_t i = 0; i < sizeof kSignature; ++i) {
    if (helper::peek(segment, 0x104 + i) != kSignature[i]) return;
  }
  result.line("resident_hercules_calls", helper::peek_word(segment, 0x10C), 4);
  result.line("resident_combination_calls", helper::peek_word(segment, 0x10E),
              4);
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  helper::Arguments args;
  if (args.count() != 1) helper::fail("usage: MVPROBE FILE");
  resident_counts();
  Registers r = video({0x0F00, 0, 0, 0});
  result.line("mode_ax", r.ax, 4);
  result.line("mode_bx", r.bx, 4);
  // A BIOS without the service leaves DL as it was: 0.
  r = video({0x1130, 0, 0, 0});
  result.line("font_dl", r.dx & 0xFF, 2);
  result.line("font_cx", r.cx, 4);
  r = video({0x1A00, 0, 0, 0});
  result.line("dcc_al", r.ax & 0xFF, 2);
  result.line("dcc_bx", r.bx, 4);
  // A BIOS without the service leaves BL at 10h.
  r = video({0x1200, 0x0010, 0, 0});
  result.line("ega_bx", r.bx, 4);
  result.line("ega_cx", r.cx, 4);
  r = video({0xEF00, 0, 0, 0x00FF});
  result.line("hercules_dx", r.dx, 4);
  bios_byte("equipment", 0x10);
  bios_byte("bios_mode", 0x49);
  result.line("bios_columns", helper::peek_word(0x40, 0x4A), 4);
  result.line("bios_page_size", helper::peek_word(0x40, 0x4C), 4);
  bios_byte("bios_rows", 0x84);
  result.line("bios_char_height", helper::peek_word(0x40, 0x85), 4);
  bios_byte("bios_ega_misc", 0x87);
  bios_byte("bios_ega_switches", 0x88);
  bios_byte("bios_vga_flags", 0x89);
  result.save(args[0]);
  helper::exit(0);
}
