#include "level_check/ending.h"

#include "runtime/error_report.h"
#include "runtime/run_lifecycle.h"

namespace level_check {

void exit_with_level(int16_t level) {
  runtime::terminate_process(static_cast<uint16_t>(level));
}

void end_program() {
  runtime::error_number = 0;
  runtime::terminate_process(0);
}

}  // namespace level_check
