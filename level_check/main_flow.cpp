// The main flow: banner, command-line gate, help request, caller file,
// comparison, verdict and exit code. It runs once, top to bottom; every path
// ends the run.
#include "level_check/banner.h"
#include "level_check/caller_file.h"
#include "level_check/ending.h"
#include "level_check/help_request.h"
#include "level_check/program.h"
#include "level_check/texts.h"
#include "level_check/variables.h"
#include "runtime/command_tail.h"
#include "runtime/console.h"
#include "runtime/run_lifecycle.h"
#include "runtime/text.h"

namespace level_check {

using runtime::command_tail;
using runtime::equal;
using runtime::print_line;

constinit Variables variables{};

void reset_variables() {
  variables.version_text.reset();
  variables.tail_copy.reset();
  variables.help_flag = 0;
  runtime::reset_each(variables.CallerItems, kCallerItemSlots);
  variables.item_count = 0;
  variables.requested_level.reset();
  variables.exit_level = 0;
}

namespace {

[[noreturn]] void main_flow() {
  variables.version_text = texts::kVersion;
  runtime::clear_screen();
  print_banner();

  // Only the tail's length is looked at, and making the tail could not fail
  // here (no temporary is live, and the text space holds only the version),
  // so it is not made.
  if (runtime::command_tail_length() == 0) {
    print_line(texts::kNoCommandLine);
    print_line(texts::kTypeForHelp);
    end_program();
  }

  // The tail is not empty here (it would have ended the run above), and
  // every fetch gives the same text, so help is looked for at once.
  variables.tail_copy = command_tail();
  check_help_request();
  if (variables.help_flag == 1) end_program();

  load_caller_items();

  variables.requested_level = command_tail();
  if (equal(variables.requested_level,
            variables.CallerItems[kSecurityLevelSlot])) {
    print_line(texts::kLevelsMatch);
    variables.exit_level = 1;
  } else {
    print_line(texts::kLevelsDoNotMatch);
    variables.exit_level = -1;
  }
  exit_with_level(variables.exit_level);
}

}  // namespace

// Kept out of the port's entry function, so that the places of failing calls
// lie in the level check's own code.
[[gnu::noinline]] void run_moltvane() {
  runtime::start_run();
  reset_variables();
  main_flow();
}

}  // namespace level_check
