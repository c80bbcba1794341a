#include "runtime/command_tail.h"

#include "platform/pc.h"
#include "runtime/service_call.h"
#include "runtime/upper_case.h"

namespace runtime {
namespace {

// The tail area holds 127 bytes; DOS ends the text with a carriage return.
constexpr uint8_t kTailAreaSize = 127;

bool ends_tail(uint8_t byte) { return byte == 0x0D || byte == 0x00; }

// The tail as every fetch gives it, made at the first fetch of a run.
struct NormalisedTail {
  bool made;
  uint8_t length;
  uint8_t bytes[kTailAreaSize - 1];
};

// Not cleared by the DOS program's start-up: reset_command_tail() marks it
// not made.
[[gnu::section(".noinit")]] constinit NormalisedTail tail{};

// Leading blanks skipped, then the bytes up to the terminator, a to z
// raised. A malformed tail without a terminator is taken up to the area's
// end, and to 126 bytes at most.
void normalise_tail() {
  uint8_t at = 0;
  while (at < kTailAreaSize && pc::command_tail_byte(at) == ' ') ++at;
  uint8_t length = 0;
  while (at < kTailAreaSize) {
    const uint8_t byte = pc::command_tail_byte(at++);
    // A byte above the carriage return ends nothing: one test for most.
    if (byte <= 0x0D && ends_tail(byte)) break;
    tail.bytes[length] = upper_case(byte);
    if (++length == kTailAreaSize - 1) break;
  }
  tail.length = length;
  tail.made = true;
}

}  // namespace

[[gnu::noinline]] Temporary command_tail() {
  const ServiceCall call{__builtin_return_address(0)};
  if (!tail.made) normalise_tail();
  Temporary result = Temporary::make(tail.length);
  if (tail.length != 0) {
    __builtin_memcpy(result.bytes(), tail.bytes, tail.length);
  }
  return result;
}

[[gnu::noinline]] uint16_t command_tail_length() {
  const ServiceCall call{__builtin_return_address(0)};
  if (!tail.made) normalise_tail();
  return tail.length;
}

void reset_command_tail() { tail.made = false; }

}  // namespace runtime
