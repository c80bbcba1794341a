// What a failed DOS call of the file services means to the program: the
// run-time error it raises.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

namespace runtime {

// The run-time error for a critical error, by the first rule that holds.
uint16_t critical_error_number(const pc::CriticalError& critical);

// The run-time error for a refused open (DOS error and extended error; the
// extended error counts from DOS 3.0 on, pass 0 before).
uint16_t open_error_number(uint16_t dos_error, uint16_t extended_error);

// The run-time error for a failed read or close.
uint16_t read_error_number(uint16_t extended_error);

// Raises the run-time error for a critical error that abandoned a DOS call.
// After a write-protect error the disk system is reset first.
[[noreturn]] void raise_critical_failure(const pc::CriticalError& critical);

// Raise the run-time error for a failed DOS call of each kind; a critical
// error goes through raise_critical_failure.
[[noreturn]] void raise_open_failure(const pc::DosStatus& status);
[[noreturn]] void raise_read_failure(const pc::DosStatus& status);
// The current directory of a drive could not be read (47h): no such drive.
[[noreturn]] void raise_directory_failure(const pc::DosStatus& status);

}  // namespace runtime
