// Cells stored straight into display memory, and the BIOS cursor word of
// the page moved past them.
#include <stdint.h>

#include "platform/dos/far_memory.h"
#include "platform/pc.h"

namespace {

constinit pc::DisplayLayout layout{};

constexpr uint16_t kCgaStatusPort = 0x3DA;

// On a CGA each store waits, without snow, for the start of a horizontal
// retrace (status bit 0 going from clear to set) with interrupts off from
// the test to the store; once vertical retrace (bit 3) is seen, the rest of
// the run is stored without waiting. Apart from the common case, so that
// that one needs none of these registers: taken into store_cells, it made a
// run with the texts on the screen 4 instructions longer, for 48 bytes fewer
// (g++ 12.2).
[[gnu::noinline]] void store_between_retraces(uint16_t offset,
                                              const uint8_t* chars,
                                              uint16_t count,
                                              uint8_t attribute) {
  uint16_t cell = static_cast<uint16_t>(attribute << 8);
  asm volatile(
      "pushw %%es\n\t"
      "movw %[segment], %%es\n"
      "1:\n\t"
      "lodsb\n\t"
      "movb %%al, %%bl\n\t"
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
      "movb %%bl, %%al\n\t"
      "stosw\n\t"
      "sti\n\t"
      "loop 1b\n\t"
      "jmp 9f\n"
      "3:\n\t"  // vertical retrace: the rest without waiting
      "movb %%bl, %%al\n\t"
      "stosw\n\t"
      "sti\n\t"
      "jmp 7f\n"
      "6:\n\t"
      "lodsb\n\t"
      "stosw\n"
      "7:\n\t"
      "loop 6b\n"
      "9:\n\t"
      "popw %%es"
      : "+S"(chars), "+D"(offset), "+c"(count), "+a"(cell)
      : [segment] "m"(layout.segment), "d"(kCgaStatusPort)
      : "bx", "memory", "cc");
}

}  // namespace

namespace pc {

void set_display_layout(const DisplayLayout& new_layout) {
  layout = new_layout;
}

// One loop with ES at display memory, a character loaded and a cell stored
// each round, two cells a round but for an odd one first.
void store_cells(uint8_t row, uint8_t column, const uint8_t* chars,
                 uint16_t count, uint8_t attribute) {
  uint16_t offset = static_cast<uint16_t>(layout.page_offset +
                                          (row * layout.columns + column) * 2);
  const uint16_t cursor_word =
      static_cast<uint16_t>(row << 8 | (column + count));
  // Both loops end on `loop`, which with CX = 0 would run 65,536 times: no
  // cells, no loop. (The loop below halves the count first; its jcxz keeps a
  // count of 1 out of the same trap.)
  if (count != 0) {
    if (layout.wait_for_retrace) {
      store_between_retraces(offset, chars, count, attribute);
    } else {
      // The cell in AX: the attribute in AH throughout, each lodsb writing
      // the character into AL.
      uint16_t cell = static_cast<uint16_t>(attribute << 8);
      asm volatile(
          "pushw %%es\n\t"
          "movw %[segment], %%es\n\t"
          "shrw $1, %%cx\n\t"
          "jnc 1f\n\t"
          "lodsb\n\t"
          "stosw\n\t"
          "jcxz 2f\n"
          "1:\n\t"
          "lodsb\n\t"
          "stosw\n\t"
          "lodsb\n\t"
          "stosw\n\t"
          "loop 1b\n"
          "2:\n\t"
          "popw %%es"
          : "+S"(chars), "+D"(offset), "+c"(count), "+a"(cell)
          : [segment] "m"(layout.segment)
          : "memory", "cc");
    }
  }
  dos::far_write_word(
      dos::kBiosDataSegment,
      static_cast<uint16_t>(dos::kCursorWords + 2 * layout.page), cursor_word);
}

}  // namespace pc
