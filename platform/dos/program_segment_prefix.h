// The program segment prefix: offset 0 of a .COM program's segment, placed
// there by the linker script.
#pragma once

#include <stdint.h>

extern "C" volatile uint8_t program_segment_prefix[256];

namespace dos {

// The command-tail area: PSP offsets 81h to FFh.
constexpr uint8_t kCommandTailOffset = 0x81;

// The job file table: which system file each of the process's 20 handles
// names, FFh for a free handle. A .COM that never asks for more handles
// keeps it at PSP offset 18h.
constexpr uint8_t kJobFileTableOffset = 0x18;
constexpr uint8_t kJobFileTableSize = 20;
constexpr uint8_t kFreeHandle = 0xFF;

}  // namespace dos
