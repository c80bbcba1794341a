// The run-time error report: one line naming the error, the module and the
// place of the failing call, then the end of the run with exit code 0.
#pragma once

#include <stdint.h>

namespace runtime {

// The error being reported; 0 while there is none. The end sequence reads it.
extern uint16_t error_number;

// Raises error `number`: writes its report, then ends the run through the
// end sequence, which closes all files. The failing statement is not
// resumed.
[[noreturn]] void raise_run_time_error(uint16_t number);

// After a report, at the console only: "Hit any key to return to system" and
// a wait for a key typed after the prompt appeared.
void return_prompt();

}  // namespace runtime
