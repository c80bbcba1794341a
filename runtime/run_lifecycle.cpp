/*
 * Brackets a run: start_run clears module state, then keeps the DOS version and the Ctrl-Break
 * setting in one shared record, from which terminate_process later restores that setting.
 */
#include "runtime/run_lifecycle.h"

#include "platform/pc.h"
#include "runtime/command_tail.h"
#include "runtime/console.h"
#include "runtime/error_numbers.h"
#include "runtime/error_report.h"
#include "runtime/keyboard.h"
#include "runtime/recorded_dos_version.h"
#include "runtime/service_call.h"
#include "runtime/standard_output.h"
#include "runtime/text.h"
#include "runtime/text_file.h"

namespace runtime {
namespace {

struct RunState {
  pc::DosVersion dos_version;
  bool break_checking_was_on;
};

constinit RunState run{};

// Version 3.00 passes although its minor number is below 10.
bool below_dos_2_10(const pc::DosVersion& v) {
  return v.major == 2 && v.minor < 10;
}

}  // namespace

void start_run() {
  run = RunState{};
  error_number = 0;
  reset_text_space();
  reset_service_calls();
  reset_files();
  reset_standard_output();
  reset_command_tail();

  run.dos_version = pc::dos_version();
  if (run.dos_version.major < 2) pc::terminate_dos1();
  if (below_dos_2_10(run.dos_version)) {
    raise_run_time_error(error::kRequiresDos210);
  }
  pc::install_critical_error_handler(run.dos_version);
  console_setup();
  keyboard_setup();
  // Saved before the next line switches it off; in the other order the run would end by restoring
  // false.
  run.break_checking_was_on = pc::break_checking();
  pc::set_break_checking(false);
}

pc::DosVersion recorded_dos_version() { return run.dos_version; }

void terminate_process(uint16_t code) {
  // The DOS version error is raised before the handler, console and keyboard are set up, so there
  // is nothing to undo.
  if (error_number < error::kRequiresDos210) {
    close_all();
    if (error_number != 0) return_prompt();
    console_restore();
    pc::set_break_checking(run.break_checking_was_on);
    pc::restore_critical_error_handler();
  }
  pc::terminate(static_cast<uint8_t>(code & 0xFF));
}

}  // namespace runtime
