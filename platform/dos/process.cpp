// The process: DOS version, command tail, Ctrl-Break checking, termination
// and the place of a call in the program's code.
#include <stdint.h>

#include "platform/dos/program_segment_prefix.h"
#include "platform/pc.h"

namespace pc {

DosVersion dos_version() {
  uint16_t ax = 0x3000;
  asm volatile("int $0x21" : "+a"(ax) : : "bx", "cx");
  // DOS 1 leaves AL at 0: it does not know the service.
  return DosVersion{static_cast<uint8_t>(ax & 0xFF),
                    static_cast<uint8_t>(ax >> 8)};
}

uint8_t command_tail_byte(uint8_t index) {
  return program_segment_prefix[dos::kCommandTailOffset + index];
}

bool break_checking() {
  uint16_t ax = 0x3300;
  uint16_t dx;
  asm volatile("int $0x21" : "+a"(ax), "=d"(dx));
  return (dx & 0xFF) != 0;
}

void set_break_checking(bool on) {
  uint16_t ax = 0x3301;
  uint16_t dx = on ? 1 : 0;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx));
}

void terminate(uint8_t code) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)));
  __builtin_unreachable();
}

void terminate_dos1() {
  asm volatile("int $0x20");
  __builtin_unreachable();
}

CodePlace code_place(const void* return_address) {
  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  // Near code: the offset in CS is the low half of the 32-bit address.
  return CodePlace{
      cs, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(return_address))};
}

}  // namespace pc
