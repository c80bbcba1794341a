// The run's INT 24h handler (critical_error_handler.S) and what it records.
// The handler never asks the user: it records the error and abandons the DOS
// call under way; the DOS call wrappers (dos_call.h) collect the record.
#pragma once

#include <stdint.h>

extern "C" {

// Written by the handler.
extern volatile uint8_t critical_raised;  // 1 once a critical error came
extern volatile uint8_t critical_ah;
extern volatile uint8_t critical_code;
extern volatile uint16_t critical_attribute;
extern volatile uint16_t critical_extended;

// Set by the port before the handler can run.
extern volatile uint8_t critical_answer_ignore;  // 1 during a disk reset
extern volatile uint8_t critical_may_fail;       // DOS 3.1 or later
extern volatile uint8_t critical_has_extended;   // DOS 3.0 or later

void critical_error_entry();
}
