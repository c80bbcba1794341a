// The start of the run and the one end sequence that every path goes through.
#pragma once

#include <stdint.h>

namespace runtime {

// Before the program's first statement: ends at once under DOS 1, reports
// "Requires DOS 2.10 or later" under DOS 2.00, installs the run's own
// critical-error handler, sets up the console and the keyboard, and switches
// DOS Ctrl-Break checking off.
void start_run();

// Closes every open file, shows the error prompt after a run-time error,
// restores the console, Ctrl-Break checking and the critical-error handler,
// and ends the process with the low byte of `code`. After the fatal start-up
// error only the last step runs.
[[noreturn]] void terminate_process(uint16_t code);

}  // namespace runtime
