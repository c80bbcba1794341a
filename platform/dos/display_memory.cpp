// Cells stored straight into display memory, and the BIOS cursor word of
// the page moved past them.
#include <stdint.h>

#include "platform/dos/far_memory.h"
#include "platform/pc.h"

namespace {

constinit pc::DisplayLayout layout{};

constexpr uint16_t kCgaStatusPort = 0x3DA;

// Stores one cell on a CGA without snow: waits for the start of a
// horizontal retrace (status bit 0 going from clear to set) with interrupts
// off from the test to the store. Returns true when vertical retrace
// (bit 3) was seen, after which the caller stores without waiting.
bool store_cell_in_retrace(uint16_t segment, uint16_t offset, uint16_t cell) {
  uint8_t status;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w2, %%es\n\t"
      "cli\n"
      "1:\n\t"
      "inb %%dx, %%al\n\t"
      "testb $8, %%al\n\t"
      "jnz 3f\n\t"
      "testb $1, %%al\n\t"
      "jnz 1b\n"
      "2:\n\t"
      "inb %%dx, %%al\n\t"
      "testb $8, %%al\n\t"
      "jnz 3f\n\t"
      "testb $1, %%al\n\t"
      "jz 2b\n"
      "3:\n\t"
      "movw %w4, %%es:(%%bx)\n\t"
      "sti\n\t"
      "popw %%es"
      : "=&a"(status)
      : "d"(kCgaStatusPort), "r"(segment), "b"(offset), "c"(cell)
      : "memory", "cc");
  return (status & 8) != 0;
}

}  // namespace

namespace pc {

void set_display_layout(const DisplayLayout& new_layout) {
  layout = new_layout;
}

void store_cells(uint8_t row, uint8_t column, const uint8_t* chars,
                 uint16_t count, uint8_t attribute) {
  uint16_t offset = static_cast<uint16_t>(layout.page_offset +
                                          (row * layout.columns + column) * 2);
  uint16_t i = 0;
  if (layout.wait_for_retrace) {
    for (; i < count; ++i, offset += 2) {
      const uint16_t cell = static_cast<uint16_t>(attribute << 8 | chars[i]);
      if (store_cell_in_retrace(layout.segment, offset, cell)) {
        ++i;
        offset += 2;
        break;
      }
    }
  }
  if (i < count) {
    // The rest in one loop with ES at display memory: a cell a character
    // loaded and a word stored.
    const uint8_t* from = chars + i;
    uint16_t left = count - i;
    uint16_t cell = static_cast<uint16_t>(attribute << 8);
    asm volatile(
        "pushw %%es\n\t"
        "movw %w[segment], %%es\n"
        "1:\n\t"
        "lodsb\n\t"
        "stosw\n\t"
        "loop 1b\n\t"
        "popw %%es"
        : "+S"(from), "+D"(offset), "+c"(left), "+a"(cell)
        : [segment] "r"(layout.segment)
        : "memory");
  }
  dos::far_write_word(
      dos::kBiosDataSegment,
      static_cast<uint16_t>(dos::kCursorWords + 2 * layout.page),
      static_cast<uint16_t>(row << 8 | (column + count)));
}

}  // namespace pc
