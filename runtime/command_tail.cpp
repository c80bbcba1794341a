#include "runtime/command_tail.h"

#include "platform/pc.h"
#include "runtime/service_call.h"
#include "runtime/upper_case.h"

namespace runtime {
namespace {

// The tail area holds 127 bytes; DOS ends the text with a carriage return.
constexpr uint8_t kTailAreaSize = 127;

bool ends_tail(uint8_t byte) { return byte == 0x0D || byte == 0x00; }

}  // namespace

[[gnu::noinline]] Temporary command_tail() {
  const ServiceCall call{__builtin_return_address(0)};
  uint8_t work[kTailAreaSize];
  uint8_t index = 0;
  while (index < kTailAreaSize && pc::command_tail_byte(index) == ' ') {
    ++index;
  }
  // A malformed tail without a terminator is taken up to the area's end.
  uint8_t length = 0;
  for (; index < kTailAreaSize; ++index) {
    const uint8_t byte = pc::command_tail_byte(index);
    if (ends_tail(byte)) break;
    work[length++] = upper_case(byte);
  }
  if (length > kTailAreaSize - 1) length = kTailAreaSize - 1;
  Temporary result = Temporary::make(length);
  for (uint8_t i = 0; i < length; ++i) result.bytes()[i] = work[i];
  return result;
}

}  // namespace runtime
