// The Linux program's arguments as a DOS command tail: one blank, then the
// arguments joined by single blanks, as DOS's command interpreter passes
// them, in the area of platform/emulated_pc/command_tail_area.h.
#pragma once

#include "platform/emulated_pc/command_tail_area.h"

namespace posix_port {

using emulated_pc::CommandTailArea;
using emulated_pc::kCommandTailAreaSize;

// The tail area for `count` arguments (the program's name not among them),
// cut off as emulated_pc::command_tail_area cuts off a long tail.
CommandTailArea command_tail_area(int count, const char* const* arguments);

// The area that pc::command_tail_byte reads, set once by the entry point.
void set_command_tail_area(const CommandTailArea& area);

}  // namespace posix_port
