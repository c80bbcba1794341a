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
  uint8_t start = 0;
  while (start < kTailAreaSize && pc::command_tail_byte(start) == ' ') {
    ++start;
  }
  // A malformed tail without a terminator is taken up to the area's end,
  // and to 126 bytes at most.
  uint8_t end = start;
  while (end < kTailAreaSize && !ends_tail(pc::command_tail_byte(end))) {
    ++end;
  }
  uint8_t length = end - start;
  if (length > kTailAreaSize - 1) length = kTailAreaSize - 1;
  // The bytes go from the tail area straight into the new text: its length
  // is known before it is made.
  Temporary result = Temporary::make(length);
  for (uint8_t i = 0; i < length; ++i) {
    result.bytes()[i] = upper_case(pc::command_tail_byte(start + i));
  }
  return result;
}

}  // namespace runtime
