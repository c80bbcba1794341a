// The start of the run and the one end sequence that every path goes through.
//
// A run may end from deep inside a service: a failure raises its run-time
// error (error_report.h), and poll_key ends the run at the end of redirected
// input (keyboard.h). Both call terminate_process, as the level check's own
// ends do, and pc::terminate never returns: the frames under way are never
// unwound on DOS or Linux, so their destructors (Temporary::~Temporary) run
// only under the tests' simulator. Nothing relies on them at the end of a
// run, and start_run resets the state of every module (console and keyboard
// in their set-ups; the level check resets its variables after it), so that
// a run under the simulator starts afresh.
//
// These are the calls inside runtime/ that run back up: error_report and
// keyboard call terminate_process, and the end sequence calls back into
// text_file (close_all), error_report (return_prompt) and console
// (console_restore), whose own call may be the one that failed midway.
//
// The place in a report names the level check's call of the failing service
// because of four things together: the service is [[gnu::noinline]], so that
// it stays a function of its own also when MOLTVANE.COM is optimised across
// files (-flto); its ServiceCall records __builtin_return_address(0) on entry
// (service_call.h); every portable source is compiled without sibling calls,
// so that no call into a service becomes a jump; and the DOS link, which
// compiles the program as a whole, is given the same flags.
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
