// What the DOSBox test helpers need of DOS and the BIOS, written apart from
// platform/dos on purpose: a helper that checks the port must not share its
// faults.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace helper {

// The offset comes first, as the processor stores far pointers, so the struct fits directly into a
// DOS parameter block.
struct FarPointer {
  uint16_t offset;
  uint16_t segment;
};

inline uint16_t code_segment() {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  return cs;
}

// Keeps the low 16 bits, which are enough only for addresses within the program's own 64 KB
// segment.
inline uint16_t near_offset(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// ES is borrowed for the read and put back, since the compiler relies on it staying unchanged.
inline uint8_t peek(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile(
      "pushw %%es\n\tmovw %w1, %%es\n\tmovb %%es:(%%bx), %0\n\t"
      "popw %%es"
      : "=q"(value)
      : "r"(segment), "b"(offset)
      : "memory");
  return value;
}

// Low byte first: 34h followed by 12h gives 1234h.
inline uint16_t peek_word(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(peek(segment, offset) | peek(segment, offset + 1)
                                                           << 8);
}

// INT 21h 35h answers in ES:BX, so ES is copied out before the pop restores ours.
inline FarPointer get_vector(uint8_t number) {
  uint16_t ax = static_cast<uint16_t>(0x3500 | number);
  uint16_t offset;
  uint16_t segment;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w2\n\tpopw %%es"
               : "+a"(ax), "=b"(offset), "=r"(segment));
  return FarPointer{offset, segment};
}

// INT 21h 25h takes the handler in DS:DX, so DS holds the handler's segment just for the call.
inline void set_vector(uint8_t number, FarPointer handler) {
  uint16_t ax = static_cast<uint16_t>(0x2500 | number);
  asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "d"(handler.offset), "r"(handler.segment)
               : "memory");
}

// INT 21h 3Ch: a new file, or 0xFFFF.
inline uint16_t create_file(const char* name) {
  uint16_t ax = 0x3C00;
  bool carry;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "c"(uint16_t{0}), "d"(name)
               : "memory");
  // Carry means failure with an error code in AX; the code is dropped for the one value callers
  // test.
  return carry ? 0xFFFF : ax;
}

inline void write(uint16_t handle, const void* data, uint16_t count) {
  uint16_t ax = 0x4000;
  asm volatile("int $0x21"
               : "+a"(ax)
               : "b"(handle), "c"(count), "d"(data)
               : "memory", "cc");
}

inline void close(uint16_t handle) {
  uint16_t ax = 0x3E00;
  asm volatile("int $0x21" : "+a"(ax) : "b"(handle) : "cc");
}

[[noreturn]] inline void exit(uint8_t code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
  __builtin_unreachable();
}

inline size_t length(const char* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Handle 2 is standard error, so the message still shows when standard output is redirected.
[[noreturn]] inline void fail(const char* why) {
  write(2, why, static_cast<uint16_t>(length(why)));
  write(2, "\r\n", 2);
  exit(99);
}

}  // namespace helper
