/*
 * Turns a failed DOS call into the run-time error the program reports. The raising functions take
 * the call's status: a critical error is matched against a rule table, while a plain refusal is
 * judged by its DOS error, its extended error or the kind of call alone. The functions that return
 * a number only compute it from their arguments; asking DOS for the extended error, resetting the
 * disk and ending the run are left to the raising ones.
 */
#include "runtime/dos_failures.h"

#include "runtime/error_numbers.h"
#include "runtime/error_report.h"
#include "runtime/recorded_dos_version.h"

namespace runtime {
namespace {

namespace code = pc::critical_code;

// The kind of device a critical error came from; `Any` in a rule matches
// every kind.
enum class Device : uint8_t { Any, Disk, Character, Other };

struct CriticalRule {
  uint8_t error_code;  // low byte of DI at INT 24h
  Device device;
  uint16_t run_time_error;
};

// Tried from the top; a sharing or lock violation is checked before them.
constexpr CriticalRule kCriticalErrorMap[] = {
    {code::kWriteProtect, Device::Any, error::kPermissionDenied},
    {code::kUnknownUnit, Device::Any, error::kDeviceUnavailable},
    {code::kOutOfPaper, Device::Any, error::kOutOfPaper},
    {code::kWriteFault, Device::Any, error::kDeviceFault},
    {code::kNotReady, Device::Disk, error::kDiskNotReady},
    {code::kUnknownMedia, Device::Disk, error::kDiskMediaError},
    {code::kNotReady, Device::Character, error::kDeviceTimeout},
};

bool sharing_or_lock(uint16_t extended_error) {
  return extended_error == pc::dos_error::kSharingViolation ||
         extended_error == pc::dos_error::kLockViolation;
}

Device device_of(const pc::CriticalError& critical) {
  if ((critical.ah & pc::kNotDiskError) == 0) return Device::Disk;
  // Not a disk error: a character device when its header says so, else a
  // damaged allocation table, which only the rules for any device match.
  return (critical.device_attribute & pc::kCharacterDeviceAttribute) != 0
             ? Device::Character
             : Device::Other;
}

// Before DOS 3.0 the answer is 0, which is neither a sharing nor a lock violation, so a refused
// access there gives error 75, not 70.
uint16_t extended_error_now() {
  return recorded_dos_version().major >= 3 ? pc::extended_error() : 0;
}

}  // namespace

uint16_t critical_error_number(const pc::CriticalError& critical) {
  if (sharing_or_lock(critical.extended_error)) return error::kPermissionDenied;
  const Device device = device_of(critical);
  for (const CriticalRule& rule : kCriticalErrorMap) {
    // The device matters only for a code listed by device: not ready gives 71 from a disk and 24
    // from a character device, but from Other it matches no rule and ends as 57.
    if (rule.error_code != critical.error_code) continue;
    if (rule.device == Device::Any || rule.device == device) {
      return rule.run_time_error;
    }
  }
  return error::kDeviceIoError;
}

void raise_critical_failure(const pc::CriticalError& critical) {
  const uint16_t number = critical_error_number(critical);
  // The number cannot tell the cases apart, since write protection and a sharing or lock violation
  // both give 70, so the cause is tested again here. The reset must come before the raise, which
  // does not return.
  if (!sharing_or_lock(critical.extended_error) &&
      critical.error_code == code::kWriteProtect) {
    pc::disk_reset();
  }
  raise_run_time_error(number);
}

uint16_t open_error_number(uint16_t dos_error, uint16_t extended_error) {
  switch (dos_error) {
    case pc::dos_error::kPathNotFound:
      return error::kPathNotFound;
    case pc::dos_error::kAccessDenied:
      return sharing_or_lock(extended_error) ? error::kPermissionDenied
                                             : error::kPathFileAccessError;
    // Every other DOS error is reported as 53, whatever its cause.
    default:
      return error::kFileNotFound;
  }
}

uint16_t read_error_number(uint16_t extended_error) {
  return sharing_or_lock(extended_error) ? error::kPermissionDenied
                                         : error::kPathFileAccessError;
}

void raise_open_failure(const pc::DosStatus& status) {
  // This call does not return, so the lines below see only failures without a critical error.
  if (status.critical) raise_critical_failure(status.critical_error);
  // Only access denied is split by the extended error, so DOS is not asked otherwise.
  const uint16_t extended =
      status.error == pc::dos_error::kAccessDenied ? extended_error_now() : 0;
  raise_run_time_error(open_error_number(status.error, extended));
}

void raise_read_failure(const pc::DosStatus& status) {
  if (status.critical) raise_critical_failure(status.critical_error);
  raise_run_time_error(read_error_number(extended_error_now()));
}

void raise_directory_failure(const pc::DosStatus& status) {
  if (status.critical) raise_critical_failure(status.critical_error);
  raise_run_time_error(error::kDeviceUnavailable);
}

}  // namespace runtime
