// Cells stored straight into display memory, and the BIOS cursor word of
// the page moved past them.
#include <stdint.h>

#include "platform/dos/far_memory.h"
#include "platform/pc.h"

namespace {

constinit pc::DisplayLayout layout{};

constexpr uint16_t kCgaStatusPort = 0x3DA;

}  // namespace

namespace pc {

void set_display_layout(const DisplayLayout& new_layout) {
  layout = new_layout;
}

// One loop with ES at display memory, a character loaded and a cell stored
// each round. On a CGA each store waits, without snow, for the start of a
// horizontal retrace (status bit 0 going from clear to set) with interrupts
// off from the test to the store; once vertical retrace (bit 3) is seen,
// the rest of the run is stored without waiting.
void store_cells(uint8_t row, uint8_t column, const uint8_t* chars,
                 uint16_t count, uint8_t attribute) {
  uint16_t offset = static_cast<uint16_t>(layout.page_offset +
                                          (row * layout.columns + column) * 2);
  uint16_t left = count;
  uint16_t cell = static_cast<uint16_t>(attribute << 8);
  // BL: whether to wait for retrace; BH holds the character while AL reads
  // the port.
  uint16_t wait = layout.wait_for_retrace ? 1 : 0;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "jcxz 9f\n\t"
      "testb %%bl, %%bl\n\t"
      "jz 4f\n"
      "1:\n\t"
      "lodsb\n\t"
      "movb %%al, %%bh\n\t"
      "cli\n"
      "2:\n\t"
      "inb %%dx, %%al\n\t"
      "testb $8, %%al\n\t"
      "jnz 3f\n\t"
      "testb $1, %%al\n\t"
      "jnz 2b\n"
      "5:\n\t"
      "inb %%dx, %%al\n\t"
      "testb $8, %%al\n\t"
      "jnz 3f\n\t"
      "testb $1, %%al\n\t"
      "jz 5b\n\t"
      "movb %%bh, %%al\n\t"
      "stosw\n\t"
      "sti\n\t"
      "loop 1b\n\t"
      "jmp 9f\n"
      "3:\n\t"  // vertical retrace: the rest without waiting
      "movb %%bh, %%al\n\t"
      "stosw\n\t"
      "sti\n\t"
      "loop 4f\n\t"
      "jmp 9f\n"
      "4:\n\t"
      "lodsb\n\t"
      "stosw\n\t"
      "loop 4b\n"
      "9:\n\t"
      "popw %%es"
      : "+S"(chars), "+D"(offset), "+c"(left), "+a"(cell), "+b"(wait)
      : [segment] "r"(layout.segment), "d"(kCgaStatusPort)
      : "memory", "cc");
  dos::far_write_word(
      dos::kBiosDataSegment,
      static_cast<uint16_t>(dos::kCursorWords + 2 * layout.page),
      static_cast<uint16_t>(row << 8 | (column + count)));
}

}  // namespace pc
