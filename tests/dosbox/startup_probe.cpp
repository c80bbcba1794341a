// MVSTART.COM XX: checks what the start-up code leaves in memory, run by
// MVLAUNCH (as MOLTVANE.COM) in memory it filled with the byte XX. The exit
// code is 0 when every byte of .bss is zero and every byte of .noinit still
// holds XX, 1 when a byte of .bss is not zero, 2 when a byte of .noinit was
// changed, 3 when the command tail is not " XX".
#include <stdint.h>

#include "tests/dosbox/helper_dos.h"
#include "tests/dosbox/helper_text.h"

extern "C" {
extern uint8_t __bss_start[];
extern uint8_t __bss_end[];
extern uint8_t __memory_end[];
extern volatile char program_segment_prefix[256];
}

namespace {

// Some storage in each section, so that neither is empty.
constinit uint8_t cleared[3000]{};
[[gnu::section(".noinit")]] constinit uint8_t uncleared[3000]{};

uint8_t check(uint8_t fill) {
  for (const uint8_t* at = __bss_start; at != __bss_end; ++at) {
    if (*at != 0) return 1;
  }
  for (const uint8_t* at = __bss_end; at != __memory_end; ++at) {
    if (*at != fill) return 2;
  }
  return 0;
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  // Read before anything is written: the tail stays in the PSP.
  const char text[3] = {program_segment_prefix[0x82],
                        program_segment_prefix[0x83], 0};
  uint16_t fill;
  if (program_segment_prefix[0x80] != 3 ||
      program_segment_prefix[0x81] != ' ' || !helper::parse_hex(text, fill)) {
    helper::exit(3);
  }
  const uint8_t outcome = check(static_cast<uint8_t>(fill));
  // Keeps both arrays in the link.
  asm volatile("" : : "r"(cleared), "r"(uncleared) : "memory");
  helper::exit(outcome);
}
