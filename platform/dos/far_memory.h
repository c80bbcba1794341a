// Reads and stores outside the program's own segment (the BIOS data area,
// display memory, the ROM). The compiler's code assumes ES = DS, so every
// access loads ES for one instruction and puts it back.
#pragma once

#include <stdint.h>

namespace dos {

inline uint8_t far_read_byte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w1, %%es\n\t"
      "movb %%es:(%%bx), %0\n\t"
      "popw %%es"
      : "=q"(value)
      : "r"(segment), "b"(offset)
      : "memory");
  return value;
}

inline uint16_t far_read_word(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w1, %%es\n\t"
      "movw %%es:(%%bx), %0\n\t"
      "popw %%es"
      : "=r"(value)
      : "r"(segment), "b"(offset)
      : "memory");
  return value;
}

inline void far_write_word(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile(
      "pushw %%es\n\t"
      "movw %w0, %%es\n\t"
      "movw %w2, %%es:(%%bx)\n\t"
      "popw %%es"
      :
      : "r"(segment), "b"(offset), "r"(value)
      : "memory");
}

// The BIOS data area.
constexpr uint16_t kBiosDataSegment = 0x0040;

}  // namespace dos
