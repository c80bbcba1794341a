#include "runtime/adapter_class.h"

#include "platform/pc.h"

namespace runtime {
namespace {

struct CombinationCode {
  uint8_t code;
  AdapterInfo info;
};

// Display combination codes that settle the answer on their own. Other
// codes (01h MDA, 04h/05h EGA) go on to the older questions. The VGA with a
// colour display, the one met most often, is looked for first.
constexpr CombinationCode kCombinationCodes[] = {
    {0x08, {Adapter::Vga, false}},         // VGA, colour display
    {0x02, {Adapter::Cga, true}},          // CGA
    {0x06, {Adapter::Cga, true}},          // PGA, in its CGA emulation
    {0x07, {Adapter::Vga, false, true}},   // VGA, monochrome display
    {0x0A, {Adapter::Mcga, true}},         // MCGA, digital (CGA-class) display
    {0x0B, {Adapter::Mcga, false, true}},  // MCGA, monochrome display
    {0x0C, {Adapter::Mcga, false}},        // MCGA, analogue colour display
};

constexpr uint8_t kMdaCombination = 0x01;
constexpr uint8_t kMonochromeEquipment = 0x30;

// EGA switch settings 0-2 and 6-8 name a colour display that shows 200
// lines (the CGA-class colour display, or the enhanced one in its 200-line
// mode); 3 and 9 the enhanced display at 350 lines; the rest a monochrome
// display.
bool ega_switches_200_line(uint8_t switches) {
  return switches < 0x0C && switches % 6 < 3;
}

}  // namespace

AdapterInfo classify_adapter() {
  uint8_t code = 0;
  const bool has_combination = pc::display_combination(code);
  if (has_combination) {
    for (const CombinationCode& known : kCombinationCodes) {
      if (known.code == code) return known.info;
    }
  }

  uint8_t monochrome = 0;
  uint8_t switches = 0;
  if (pc::ega_information(monochrome, switches)) {
    const bool colour = monochrome == 0;
    return AdapterInfo{Adapter::Ega,
                       colour && ega_switches_200_line(switches & 0x0F),
                       !colour};
  }

  const bool monochrome_adapter =
      pc::equipment_video_bits() == kMonochromeEquipment ||
      (has_combination && code == kMdaCombination);
  if (monochrome_adapter) {
    return AdapterInfo{
        pc::hercules_driver_present() ? Adapter::Hercules : Adapter::Monochrome,
        false, true};
  }
  return AdapterInfo{Adapter::Cga, true};
}

}  // namespace runtime
