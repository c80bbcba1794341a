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

bool write_stdout_byte(const uint8_t& byte, DosStatus& failure) {
  uint16_t ax = 0x4000;
  bool carry;
  dos::begin_dos_call();
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "b"(uint16_t{1}), "c"(uint16_t{1}), "d"(&byte)
               : "memory");
  // Every printed byte of a redirected run comes here.
  if (dos::dos_call_succeeded(carry)) return true;
  failure = dos::finish_dos_call(carry, ax);
  return false;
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
