// MVCLOCK.COM FILE: writes the emulated time to FILE, as the BIOS tick count
// (0040:006Ch), the count of PIT channel 0 and whether its interrupt is
// waiting; benchmarks/measure_dos_cycles.py turns them into a time.
// MVCLOCK /S first sets channel 0 to mode 2 with the BIOS's divisor of
// 65536, so that it counts down one by one (in the BIOS's mode 3 it counts
// by twos, twice a period); the ticks keep their rate.
#include <stdint.h>

#include "tests/dosbox/helper_dos.h"
#include "tests/dosbox/helper_text.h"

namespace {

constinit helper::ResultFile result;

void set_rate_generator() {
  asm volatile(
      "cli\n\t"
      "movb $0x34, %%al\n\t"  // channel 0, low then high byte, mode 2
      "outb %%al, $0x43\n\t"
      "xorb %%al, %%al\n\t"
      "outb %%al, $0x40\n\t"
      "outb %%al, $0x40\n\t"
      "sti"
      :
      :
      : "ax");
}

struct Reading {
  uint16_t count;
  uint16_t ticks_low;
  uint16_t ticks_high;
  uint8_t pending;  // the PIC's request register: bit 0 is the timer
};

// With interrupts off the tick count cannot move between the reads. A
// period that ended after the tick handler last ran shows as a waiting
// interrupt: the reader adds that tick when the count was latched after it.
Reading read_clock() {
  Reading r;
  uint16_t count;
  uint8_t pending;
  asm volatile(
      "cli\n\t"
      "xorb %%al, %%al\n\t"  // latch channel 0
      "outb %%al, $0x43\n\t"
      "inb $0x40, %%al\n\t"
      "movb %%al, %%cl\n\t"
      "inb $0x40, %%al\n\t"
      "movb %%al, %%ch\n\t"
      "movb $0x0a, %%al\n\t"  // OCW3: read the request register
      "outb %%al, $0x20\n\t"
      "inb $0x20, %%al\n\t"
      : "=c"(count), "=a"(pending)
      :
      : "memory");
  r.count = count;
  r.pending = pending & 1;
  r.ticks_low = helper::peek_word(0x40, 0x6C);
  r.ticks_high = helper::peek_word(0x40, 0x6E);
  asm volatile("sti");
  return r;
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  helper::Arguments args;
  if (args.count() != 1) helper::fail("usage: MVCLOCK FILE | MVCLOCK /S");
  if (args[0][0] == '/' && (args[0][1] == 'S' || args[0][1] == 's')) {
    set_rate_generator();
    helper::exit(0);
  }
  const Reading r = read_clock();
  result.line("ticks_high", r.ticks_high, 4);
  result.line("ticks_low", r.ticks_low, 4);
  result.line("count", r.count, 4);
  result.line("pending", r.pending, 2);
  result.save(args[0]);
  helper::exit(0);
}
