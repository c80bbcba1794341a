// One call of the BIOS video service (INT 10h) with AX, BX, CX and DX.
// Some BIOSes change BP, ES, SI or DI (function 1130h always changes ES and
// BP), so every call keeps them.
//
// bios_video gives back the four registers as the BIOS left them;
// bios_video_request, for a request that answers nothing, keeps every
// register, so that its callers keep none of their own around it.
#pragma once

#include <stdint.h>

namespace dos {

struct VideoRegisters {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

// Taken into each caller, which then loads the registers from its constants
// at once instead of packing them into a call's arguments.
[[gnu::always_inline]] inline VideoRegisters bios_video(VideoRegisters r) {
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%es\n\t"
      "int $0x10\n\t"
      "popw %%es\n\t"
      "popl %%ebp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
      :
      : "si", "di", "memory", "cc");
  return r;
}

[[gnu::always_inline]] inline void bios_video_request(VideoRegisters r) {
  asm volatile(
      "pushw %%es\n\t"
      "pushal\n\t"
      "int $0x10\n\t"
      "popal\n\t"
      "popw %%es"
      :
      : "a"(r.ax), "b"(r.bx), "c"(r.cx), "d"(r.dx)
      : "memory", "cc");
}

inline uint8_t low(uint16_t word) { return static_cast<uint8_t>(word); }
inline uint8_t high(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
inline uint16_t word(uint8_t high_byte, uint8_t low_byte) {
  return static_cast<uint16_t>(high_byte << 8 | low_byte);
}

}  // namespace dos
