// The DOS version found at the start of the run, for the services whose
// behaviour depends on it. Kept apart from run_lifecycle.h so that the level
// check never sees the machine interface.
#pragma once

#include "platform/pc.h"

namespace runtime {

pc::DosVersion recorded_dos_version();

}  // namespace runtime
