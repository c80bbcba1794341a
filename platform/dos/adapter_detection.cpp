// The BIOS questions that tell display adapters apart: the display
// combination code (INT 10h 1A00h), the EGA information (INT 10h 12h
// BL = 10h), the equipment word, and the Hercules driver's query (INT 10h
// EFh). The runtime decides from the answers.
#include <stdint.h>

#include "platform/dos/bios_video.h"
#include "platform/dos/far_memory.h"
#include "platform/pc.h"

namespace pc {

using dos::bios_video;
using dos::high;
using dos::low;

bool display_combination(uint8_t& code) {
  const auto r = bios_video({0x1A00, 0, 0, 0});
  code = low(r.bx);
  return low(r.ax) == 0x1A;
}

bool ega_information(uint8_t& monochrome, uint8_t& switches) {
  const auto r = bios_video({0x1200, 0x0010, 0, 0});
  monochrome = high(r.bx);
  switches = low(r.cx);
  return low(r.bx) != 0x10;
}

uint8_t equipment_video_bits() {
  constexpr uint8_t kInitialVideoModeBits = 0x30;  // bits 4 and 5
  return dos::far_read_byte(dos::kBiosDataSegment, dos::kEquipmentWord) &
         kInitialVideoModeBits;
}

bool hercules_driver_present() {
  const auto r = bios_video({0xEF00, 0, 0, 0x00FF});
  return low(r.dx) != 0xFF;
}

}  // namespace pc
