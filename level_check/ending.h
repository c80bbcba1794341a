#pragma once

#include <stdint.h>

namespace level_check {

// Ends the run with the low byte of `level` as exit code (1 gives 1, -1
// gives 255). The end sequence closes all files.
[[noreturn]] void exit_with_level(int16_t level);

// Ends the run with exit code 0.
[[noreturn]] void end_program();

}  // namespace level_check
