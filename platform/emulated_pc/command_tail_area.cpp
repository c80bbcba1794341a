/*
 * Copies at most 126 bytes into a zeroed array, so an empty tail gives 0Dh at index 0.
 */
#include "platform/emulated_pc/command_tail_area.h"

#include <algorithm>

namespace emulated_pc {

CommandTailArea command_tail_area(std::string_view tail) {
  const std::string_view text = tail.substr(0, kCommandTailAreaSize - 1);
  CommandTailArea area{};
  std::copy(text.begin(), text.end(), area.begin());
  area[text.size()] = 0x0D;
  return area;
}

}  // namespace emulated_pc
