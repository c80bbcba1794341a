// The command line as the program sees it: the DOS command tail with leading
// blanks removed and a to z raised to A to Z, nothing else changed.
#pragma once

#include "runtime/text.h"

namespace runtime {

// The tail as a new temporary (0 to 126 bytes). Nothing writes the tail area
// during a run, so the first fetch normalises it and every fetch returns a
// copy of that.
Temporary command_tail();

// The length of command_tail()'s text without making it: the same length,
// and none of the making's failures ("String formula too complex", "Out of
// string space") can strike. For where only the length is looked at and the
// making could not fail.
uint16_t command_tail_length();

// Start of a run: the next fetch reads the tail area.
void reset_command_tail();

}  // namespace runtime
