#include "platform/posix/errno_failures.h"

#include <errno.h>

namespace posix_port {
namespace {

using namespace pc::dos_error;
namespace code = pc::critical_code;

struct ErrnoToDos {
  int error_number;
  uint16_t dos_error;     // 0 for a critical error
  uint8_t critical_code;  // the error code DOS passes to INT 24h
};
constexpr ErrnoToDos kErrnoTable[] = {
    {ENOENT, kFileNotFound, 0},       {ENOTDIR, kPathNotFound, 0},
    {ENAMETOOLONG, kPathNotFound, 0}, {ELOOP, kAccessDenied, 0},
    {EMFILE, kTooManyOpenFiles, 0},   {ENFILE, kTooManyOpenFiles, 0},
    {EACCES, kAccessDenied, 0},       {EPERM, kAccessDenied, 0},
    {EROFS, kAccessDenied, 0},        {EISDIR, kAccessDenied, 0},
    {EIO, 0, code::kGeneralFailure},  {ENOMEDIUM, 0, code::kNotReady},
    {ENXIO, 0, code::kUnknownUnit},   {ENODEV, 0, code::kUnknownUnit},
};

// AH at INT 24h for a disk error while reading: the data of a read, the
// directory of an open or a close.
uint8_t disk_error_ah(FileStep step) {
  return step == FileStep::Read ? pc::kDiskDataArea : pc::kDiskDirectoryArea;
}

}  // namespace

DosFailure plain_dos_error(uint16_t code) {
  DosFailure failure{};
  failure.status.error = code;
  failure.extended_error = code;
  return failure;
}

DosFailure dos_failure_for_errno(int error_number, FileStep step) {
  for (const ErrnoToDos& entry : kErrnoTable) {
    if (entry.error_number != error_number) continue;
    if (entry.dos_error != 0) return plain_dos_error(entry.dos_error);
    DosFailure failure{};
    failure.status.critical = true;
    const uint16_t extended = pc::extended_error_for(entry.critical_code);
    failure.status.critical_error = pc::CriticalError{
        .ah = disk_error_ah(step),
        .error_code = entry.critical_code,
        .device_attribute = 0x0000,  // a block device
        .extended_error = extended,
    };
    failure.extended_error = extended;
    return failure;
  }
  return plain_dos_error(kAccessDenied);
}

DosFailure sharing_violation() {
  DosFailure failure = plain_dos_error(kAccessDenied);
  failure.extended_error = kSharingViolation;
  return failure;
}

DosFailure not_a_regular_file() { return plain_dos_error(kAccessDenied); }

}  // namespace posix_port
