// The C++ entry of MOLTVANE.COM, called by the start-up code with the
// segments, the stack and .bss ready.
#include "level_check/program.h"

extern "C" [[noreturn]] void dos_start() { level_check::run_moltvane(); }
