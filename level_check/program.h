// The whole program as one call: the start of the run, then the main flow.
// Each platform's entry point calls it once, after the port's own set-up.
#pragma once

namespace level_check {

[[noreturn]] void run_moltvane();

}  // namespace level_check
