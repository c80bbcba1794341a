// The frame around a DOS call that may raise a critical error: clear the
// handler's flag before the INT 21h, then turn carry, AX and whatever the
// handler recorded into a DosStatus.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

namespace dos {

void begin_dos_call();
pc::DosStatus finish_dos_call(bool carry, uint16_t ax);

}  // namespace dos
