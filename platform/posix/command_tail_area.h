// The command tail as DOS's command interpreter would have stored it in the
// program segment prefix: one blank, then the arguments joined by single
// blanks, ended by a carriage return, in an area of 127 bytes.
#pragma once

#include "platform/emulated_pc/command_tail_area.h"

namespace posix_port {

using emulated_pc::CommandTailArea;
using emulated_pc::kCommandTailAreaSize;

// The tail area for `count` arguments (the program's name not among them).
// Text beyond 126 bytes is cut off, so the carriage return always fits;
// the bytes after it are zero.
CommandTailArea command_tail_area(int count, const char* const* arguments);

// The area that pc::command_tail_byte reads, set once by the entry point.
void set_command_tail_area(const CommandTailArea& area);

}  // namespace posix_port
