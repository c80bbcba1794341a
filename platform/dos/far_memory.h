// Reads and stores outside the program's own segment (the BIOS data area,
// display memory, the ROM). The compiler's code assumes ES = DS, so every
// access loads ES for one instruction and puts it back.
#pragma once

#include <stdint.h>

namespace dos {

// The byte or word at `offset` of our own segment, named as a memory operand
// so that the compiler gives a constant offset as a plain address; the
// access then goes through ES instead of DS.
template <typename T>
inline const volatile T& at_offset(uint16_t offset) {
  return *reinterpret_cast<const volatile T*>(static_cast<uintptr_t>(offset));
}

inline uint8_t far_read_byte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w1, %%es\n\t"
      "movb %%es:%2, %0\n\t"
      "popw %%es"
      : "=q"(value)
      : "r"(segment), "m"(at_offset<uint8_t>(offset))
      : "memory");
  return value;
}

inline uint16_t far_read_word(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w1, %%es\n\t"
      "movw %%es:%2, %0\n\t"
      "popw %%es"
      : "=r"(value)
      : "r"(segment), "m"(at_offset<uint16_t>(offset))
      : "memory");
  return value;
}

inline void far_write_word(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile(
      "pushw %%es\n\t"
      "movw %w0, %%es\n\t"
      "movw %w1, %%es:%2\n\t"
      "popw %%es"
      :
      : "r"(segment), "r"(value), "m"(at_offset<uint16_t>(offset))
      : "memory");
}

// The BIOS data area and the places in it that the port reads or writes.
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kEquipmentWord = 0x0010;
constexpr uint16_t kVideoModeByte = 0x0049;
constexpr uint16_t kCursorWords = 0x0050;  // one per page: row, column
constexpr uint16_t kKeyboardStatusByte = 0x0096;

// The machine model byte in the ROM BIOS.
constexpr uint16_t kRomBiosSegment = 0xF000;
constexpr uint16_t kModelByteOffset = 0xFFFE;

}  // namespace dos
