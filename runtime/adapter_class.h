// Which display adapter drives the screen, decided from the BIOS's answers.
#pragma once

#include <stdint.h>

namespace runtime {

enum class Adapter : uint8_t { Monochrome, Hercules, Cga, Ega, Vga, Mcga };

struct AdapterInfo {
  Adapter adapter;
  bool colour_200_line;  // a colour display that shows 200 scan lines
  // A monochrome monitor, also on an adapter that drives colour ones (EGA,
  // VGA, MCGA); always true for Monochrome and Hercules.
  bool monochrome_display = false;
};

// Asks the newest service first: the display combination code (VGA, MCGA),
// then the EGA information, then the equipment word's initial video mode,
// and for a monochrome adapter whether a Hercules driver answers.
AdapterInfo classify_adapter();

}  // namespace runtime
