// Installing and removing the run's INT 24h handler, and collecting what it
// recorded after a DOS call.
#include "platform/dos/critical_error.h"

#include <stdint.h>

#include "platform/dos/dos_call.h"
#include "platform/pc.h"

namespace {

struct FarPointer {
  uint16_t offset;
  uint16_t segment;
};

// Zero until install_critical_error_handler fills it; restoring before then would point INT 24h at
// 0000:0000.
constinit FarPointer previous_handler{};

// DOS takes the vector in DS:DX, so DS is borrowed for the call and restored before compiled code
// needs it.
void set_vector_24h(FarPointer handler) {
  uint16_t ax = 0x2524;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax)
      : "d"(handler.offset), "r"(handler.segment)
      : "memory");
}

}  // namespace

namespace pc {

// A second call would save our own handler as the previous one.
void install_critical_error_handler(DosVersion version) {
  critical_has_extended = version.major >= 3;
  // 3.0 gives 0; 3.10 and 4.0 give 1.
  critical_may_fail =
      version.major > 3 || (version.major == 3 && version.minor >= 10);

  uint16_t ax = 0x3524;
  uint16_t offset;
  uint16_t segment;
  // DOS answers in ES:BX; the segment is copied out before ES is restored.
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %w2\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(offset), "=r"(segment));
  previous_handler = FarPointer{offset, segment};

  uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  set_vector_24h(FarPointer{
      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&critical_error_entry)),
      cs});
}

void restore_critical_error_handler() { set_vector_24h(previous_handler); }

}  // namespace pc

namespace dos {

// Out of line, also when the program is optimised across files: taken into
// its six callers it was 76 instructions a run fewer for 356 bytes, more
// than the room left below MOLTVANE.COM's ceiling. Tried and left out: this
// optimised for speed (gnu::optimize("O2")), 29 instructions fewer for 40
// bytes. Measured on the tree of 8de3362 with g++ 12.2.
[[gnu::noinline]] pc::DosStatus finish_dos_call(bool carry, uint16_t ax) {
  pc::DosStatus status;
  if (carry) status.error = ax;
  if (critical_raised) {
    critical_raised = 0;
    status.critical = true;
    status.critical_error = pc::CriticalError{
        critical_ah, critical_code, critical_attribute,
        critical_has_extended ? critical_extended : uint16_t{0}};
  }
  return status;
}

}  // namespace dos
