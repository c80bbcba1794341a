/*
 * Both endings go through terminate_process; a level of -1 reaches it as FFFFh.
 */
#include "level_check/ending.h"

#include "runtime/run_lifecycle.h"

namespace level_check {

void exit_with_level(int16_t level) {
  runtime::terminate_process(static_cast<uint16_t>(level));
}

void end_program() { runtime::terminate_process(0); }

}  // namespace level_check
