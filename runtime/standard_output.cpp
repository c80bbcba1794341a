#include "runtime/standard_output.h"

#include "platform/pc.h"
#include "runtime/dos_failures.h"
#include "runtime/error_report.h"

namespace runtime {
namespace {

constinit bool device_failed = false;
// How a write abandoned after a critical error failed; written by the port
// only then.
constinit pc::DosStatus failure{};

void device_failure(const pc::DosStatus& status) {
  device_failed = true;
  if (error_number == 0) raise_critical_failure(status.critical_error);
}

}  // namespace

// Every printed byte of a redirected run comes here, and goes out in the
// port's one loop of writes.
void write_standard_output(const uint8_t* bytes, uint16_t count) {
  if (device_failed) return;
  if (pc::write_stdout_bytes(bytes, count, failure) != count) {
    device_failure(failure);
  }
}

void write_standard_output(uint8_t byte) { write_standard_output(&byte, 1); }

void write_console_output(uint8_t byte) {
  if (device_failed) return;
  const pc::DosStatus status = pc::console_out_byte(byte);
  if (status.critical) device_failure(status);
}

void reset_standard_output() { device_failed = false; }

}  // namespace runtime
