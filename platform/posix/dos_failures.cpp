#include "platform/posix/dos_failures.h"

#include <errno.h>

namespace posix {
namespace {

constexpr uint16_t kFileNotFound = 0x02;
constexpr uint16_t kPathNotFound = 0x03;
constexpr uint16_t kNoHandleLeft = 0x04;
constexpr uint16_t kAccessDenied = 0x05;
constexpr uint16_t kSharingViolation = 0x20;

// Critical errors: the error code DOS passes to INT 24h, and the extended
// error it reports for it.
struct CriticalKind {
  uint8_t error_code;
  uint16_t extended_error;
};
constexpr CriticalKind kUnknownUnit = {0x01, 0x14};
constexpr CriticalKind kDriveNotReady = {0x02, 0x15};
constexpr CriticalKind kGeneralFailure = {0x0C, 0x1F};

struct ErrnoToDos {
  int error_number;
  uint16_t dos_error;  // 0 for a critical error
  CriticalKind critical;
};
constexpr ErrnoToDos kErrnoTable[] = {
    {ENOENT, kFileNotFound, {}},       {ENOTDIR, kPathNotFound, {}},
    {ENAMETOOLONG, kPathNotFound, {}}, {ELOOP, kAccessDenied, {}},
    {EMFILE, kNoHandleLeft, {}},       {ENFILE, kNoHandleLeft, {}},
    {EACCES, kAccessDenied, {}},       {EPERM, kAccessDenied, {}},
    {EROFS, kAccessDenied, {}},        {EISDIR, kAccessDenied, {}},
    {EIO, 0, kGeneralFailure},         {ENOMEDIUM, 0, kDriveNotReady},
    {ENXIO, 0, kUnknownUnit},          {ENODEV, 0, kUnknownUnit},
};

// AH at INT 24h for a disk error: bit 0 clear for a read, bits 1 and 2 the
// disk area (2 the directory, 3 the data).
uint8_t disk_error_ah(FileStep step) {
  return step == FileStep::Read ? 0x06 : 0x04;
}

DosFailure dos_error(uint16_t code) {
  DosFailure failure{};
  failure.status.error = code;
  failure.extended_error = code;
  return failure;
}

}  // namespace

DosFailure dos_failure_for_errno(int error_number, FileStep step) {
  for (const ErrnoToDos& entry : kErrnoTable) {
    if (entry.error_number != error_number) continue;
    if (entry.dos_error != 0) return dos_error(entry.dos_error);
    DosFailure failure{};
    failure.status.critical = true;
    failure.status.critical_error = pc::CriticalError{
        .ah = disk_error_ah(step),
        .error_code = entry.critical.error_code,
        .device_attribute = 0x0000,  // a block device
        .extended_error = entry.critical.extended_error,
    };
    failure.extended_error = entry.critical.extended_error;
    return failure;
  }
  return dos_error(kAccessDenied);
}

DosFailure sharing_violation() {
  DosFailure failure = dos_error(kAccessDenied);
  failure.extended_error = kSharingViolation;
  return failure;
}

DosFailure not_a_regular_file() { return dos_error(kAccessDenied); }

}  // namespace posix
