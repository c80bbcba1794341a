// The BIOS keyboard (INT 16h) and the two bytes that tell which functions
// to use: the machine model byte and the BIOS keyboard status byte.
#include <stdint.h>

#include "platform/dos/far_memory.h"
#include "platform/pc.h"

namespace pc {

bool key_waiting(bool enhanced) {
  uint16_t ax = enhanced ? 0x1100 : 0x0100;
  bool none;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none));
  return !none;
}

Keystroke read_key(bool enhanced) {
  uint16_t ax = enhanced ? 0x1000 : 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "cc");
  return Keystroke{static_cast<uint8_t>(ax & 0xFF),
                   static_cast<uint8_t>(ax >> 8)};
}

uint8_t machine_model() {
  return dos::far_read_byte(dos::kRomBiosSegment, dos::kModelByteOffset);
}

uint8_t keyboard_status_byte() {
  return dos::far_read_byte(dos::kBiosDataSegment, dos::kKeyboardStatusByte);
}

}  // namespace pc
