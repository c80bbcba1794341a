// Which display adapter is there, asked from the newest service down: the
// display combination code (INT 10h 1A00h, VGA and MCGA), the EGA
// information (INT 10h 12h BL = 10h), the Hercules driver's adapter query
// (INT 10h EFh), and last the BIOS equipment word's initial video mode.
#include <stdint.h>

#include "platform/dos/bios_video.h"
#include "platform/dos/far_memory.h"
#include "platform/pc.h"

namespace {

using dos::bios_video;
using dos::high;
using dos::low;
using pc::Adapter;
using pc::AdapterInfo;

struct CombinationCode {
  uint8_t code;
  AdapterInfo info;
};

// Display combination codes that settle the answer on their own. EGA codes
// (04h, 05h) go on to the EGA query for the monitor type, and 01h (MDA) to
// the Hercules query.
constexpr CombinationCode kCombinationCodes[] = {
    {0x02, {Adapter::Cga, true}},          // CGA
    {0x06, {Adapter::Cga, true}},          // PGA, in its CGA emulation
    {0x07, {Adapter::Vga, false, true}},   // VGA, monochrome display
    {0x08, {Adapter::Vga, false}},         // VGA, colour display
    {0x0A, {Adapter::Mcga, true}},         // MCGA, digital (CGA-class) display
    {0x0B, {Adapter::Mcga, false, true}},  // MCGA, monochrome display
    {0x0C, {Adapter::Mcga, false}},        // MCGA, analogue colour display
};

// EGA switch settings 0-2 and 6-8 name a colour display that shows 200
// lines (the CGA-class colour display, or the enhanced one in its 200-line
// mode); 3 and 9 the enhanced display at 350 lines; the rest a monochrome
// display.
bool ega_switches_200_line(uint8_t switches) {
  return switches < 0x0C && switches % 6 < 3;
}

bool hercules_driver_present() {
  const auto r = bios_video({0xEF00, 0, 0, 0x00FF});
  return low(r.dx) != 0xFF;
}

}  // namespace

namespace pc {

AdapterInfo adapter_info() {
  const auto combination = bios_video({0x1A00, 0, 0, 0});
  const bool has_combination = low(combination.ax) == 0x1A;
  if (has_combination) {
    for (const CombinationCode& known : kCombinationCodes) {
      if (known.code == low(combination.bx)) return known.info;
    }
  }

  const auto ega = bios_video({0x1200, 0x0010, 0, 0});
  if (low(ega.bx) != 0x10) {
    // BH: 0 when the EGA drives a colour monitor, 1 for a monochrome one.
    const bool colour = high(ega.bx) == 0;
    return AdapterInfo{Adapter::Ega,
                       colour && ega_switches_200_line(low(ega.cx) & 0x0F),
                       !colour};
  }

  // Initial video mode, bits 4-5 of the equipment word: 11b monochrome.
  const uint8_t equipment = dos::far_read_byte(dos::kBiosDataSegment, 0x0010);
  const bool monochrome = (equipment & 0x30) == 0x30 ||
                          (has_combination && low(combination.bx) == 0x01);
  if (monochrome) {
    return AdapterInfo{
        hercules_driver_present() ? Adapter::Hercules : Adapter::Monochrome,
        false, true};
  }
  return AdapterInfo{Adapter::Cga, true};
}

}  // namespace pc
