// The keyboard poll: the next keystroke as a short text, without waiting.
#pragma once

#include "runtime/text.h"

namespace runtime {

// Start of the run: decides which BIOS keyboard functions to use (the
// enhanced ones when the BIOS reports an enhanced 101/102-key keyboard).
void keyboard_setup();

// The empty text when no keystroke is waiting or the one taken yields
// nothing; one character for a character key; a zero byte and the scan code
// for an accepted extended key. With standard input redirected, one byte of
// it; at its end the run ends with exit code 0.
Temporary poll_key();

}  // namespace runtime
