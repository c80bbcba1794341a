// The command line as the program sees it: the DOS command tail with leading
// blanks removed and a to z raised to A to Z, nothing else changed.
#pragma once

#include "runtime/text.h"

namespace runtime {

// Reads the tail afresh and returns it as a new temporary (0 to 126 bytes).
Temporary command_tail();

}  // namespace runtime
