// The frame around a DOS call that may raise a critical error: clear the
// handler's flag before the INT 21h, then turn carry, AX and whatever the
// handler recorded into a DosStatus.
//
// Each call keeps its own INT 21h between the two, with only the registers
// its service takes. One gateway that takes a record of registers (AX to
// SI) and makes the INT 21h itself was measured: MOLTVANE.COM grew by 112
// bytes with the gateway as a function of its own, and by 72 inlined with
// the registers as inputs only, since every call then loads the registers
// its service does not take.
#pragma once

#include <stdint.h>

#include "platform/dos/critical_error.h"
#include "platform/pc.h"

namespace dos {

inline void begin_dos_call() { critical_raised = 0; }
pc::DosStatus finish_dos_call(bool carry, uint16_t ax);

}  // namespace dos
