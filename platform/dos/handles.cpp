// Standard input and output through DOS: device information, one byte out
// or in, direct console output and the flush-and-wait key.
#include <stdint.h>

#include "platform/dos/dos_call.h"
#include "platform/pc.h"

namespace pc {

bool device_information(uint16_t handle, uint16_t& info) {
  uint16_t ax = 0x4400;
  uint16_t dx;
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "=d"(dx), "=@ccc"(carry) : "b"(handle));
  if (carry) return false;
  info = dx;
  return true;
}

// One loop of writes, with the handler's flag cleared before the first and
// looked at after each: a write that finds it set ends the loop, so it is
// clear before every other. DOS keeps BX, CX and DX, so only AX is loaded
// again for each byte; SI tells at a stop whether the abandoned write set
// the carry.
uint16_t write_stdout_bytes(const uint8_t* bytes, uint16_t count,
                            DosStatus& failure) {
  if (count == 0) return 0;
  uint16_t left = count;
  uint16_t ax;
  uint16_t carry;
  asm volatile(
      "movb $0, %[flag]\n"
      "1:\n\t"
      "movw $0x4000, %%ax\n\t"
      "int $0x21\n\t"
      "jc 3f\n\t"
      "cmpb $0, %[flag]\n\t"
      "jne 2f\n"
      "4:\n\t"
      "incw %%dx\n\t"
      "decw %%di\n\t"
      "jnz 1b\n\t"
      "jmp 9f\n"
      "3:\n\t"  // failed: the byte is lost unless the handler abandoned it
      "cmpb $0, %[flag]\n\t"
      "je 4b\n\t"
      "movw $1, %%si\n\t"
      "jmp 9f\n"
      "2:\n\t"
      "xorw %%si, %%si\n"
      "9:"
      : "+d"(bytes), "+D"(left), "=a"(ax),
        "=S"(carry), [flag] "+m"(critical_raised)
      : "b"(uint16_t{1}), "c"(uint16_t{1})
      : "memory", "cc");
  if (left == 0) return count;
  failure = dos::finish_dos_call(carry != 0, ax);
  return static_cast<uint16_t>(count - left);
}

DosStatus console_out_byte(uint8_t byte) {
  uint16_t ax = 0x0600;
  dos::begin_dos_call();
  asm volatile("int $0x21" : "+a"(ax) : "d"(uint16_t{byte}) : "memory", "cc");
  // Function 06h has no error return; only the handler's record counts.
  return dos::finish_dos_call(false, 0);
}

void flush_and_wait_key() {
  uint16_t ax = 0x0C07;
  asm volatile("int $0x21" : "+a"(ax) : : "cc");
}

int16_t read_stdin_byte() {
  uint8_t byte = 0;
  uint16_t ax = 0x3F00;
  bool carry;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(uint16_t{0}), "c"(uint16_t{1}), "d"(&byte)
               : "memory");
  if (!carry && ax == 0) return -1;
  return byte;
}

}  // namespace pc
