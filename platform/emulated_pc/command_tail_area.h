// The command tail as DOS stores it in the program segment prefix, for the
// ports that make it up themselves: the text, ended by a carriage return, in
// an area of 127 bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string_view>

namespace emulated_pc {

inline constexpr size_t kCommandTailAreaSize = 127;
using CommandTailArea = std::array<uint8_t, kCommandTailAreaSize>;

// The area for the tail text `tail` (a blank before each argument): text
// beyond 126 bytes is cut off, so the carriage return always fits; the bytes
// after it are zero.
CommandTailArea command_tail_area(std::string_view tail);

}  // namespace emulated_pc
