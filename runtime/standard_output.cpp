#include "runtime/standard_output.h"

#include "platform/pc.h"
#include "runtime/dos_failures.h"
#include "runtime/error_report.h"

namespace runtime {
namespace {

constinit bool device_failed = false;

void send(pc::DosStatus (*write)(uint8_t), uint8_t byte) {
  if (device_failed) return;
  const pc::DosStatus status = write(byte);
  if (!status.critical) return;
  device_failed = true;
  if (error_number == 0) raise_critical_failure(status.critical_error);
}

}  // namespace

void write_standard_output(uint8_t byte) { send(pc::write_stdout_byte, byte); }

void write_console_output(uint8_t byte) { send(pc::console_out_byte, byte); }

void reset_standard_output() { device_failed = false; }

}  // namespace runtime
