// Bytes to DOS standard output: through handle 1 (printed texts when
// standard output is redirected) and through direct console output (error
// reports, prompts, the bell), both of which reach standard output's device.
//
// The first critical error on such a write (a printer out of paper, a
// write-protected disk) ends the run with its run-time error. From then on
// nothing more is sent, so the report's own bytes, which would fail on the
// same device, cost no further wait for INT 24h; and a critical error while
// a report is under way starts no second one. Any other failed write (a
// full disk) is not examined: the byte is lost and the run goes on.
#pragma once

#include <stdint.h>

namespace runtime {

// INT 21h 40h on handle 1.
void write_standard_output(uint8_t byte);

// The same for each of `count` bytes in turn: one DOS write a byte.
void write_standard_output(const uint8_t* bytes, uint16_t count);

// INT 21h 06h.
void write_console_output(uint8_t byte);

// Start of a run: the device has not failed.
void reset_standard_output();

}  // namespace runtime
