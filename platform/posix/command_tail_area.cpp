#include "platform/posix/command_tail_area.h"

namespace posix_port {

CommandTailArea command_tail_area(int count, const char* const* arguments) {
  constexpr size_t kLongestText = kCommandTailAreaSize - 1;
  CommandTailArea area{};
  size_t length = 0;
  for (int i = 0; i < count; ++i) {
    if (length < kLongestText) area[length++] = ' ';
    for (const char* byte = arguments[i]; *byte != '\0'; ++byte) {
      if (length < kLongestText) area[length++] = static_cast<uint8_t>(*byte);
    }
  }
  area[length] = 0x0D;
  return area;
}

}  // namespace posix_port
