/*
 * Joins arguments only until the text reaches 127 bytes, since the shared function keeps no more
 * than 126.
 */
#include "platform/posix/command_tail_area.h"

#include <string>

namespace posix_port {

CommandTailArea command_tail_area(int count, const char* const* arguments) {
  std::string tail;
  for (int i = 0; i < count && tail.size() < kCommandTailAreaSize; ++i) {
    tail += ' ';
    tail += arguments[i];
  }
  return emulated_pc::command_tail_area(tail);
}

}  // namespace posix_port
