// How the failures of POSIX file calls look to a DOS program: a DOS error
// code, or a critical error as DOS would have raised it, together with the
// extended error that DOS would then report.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

namespace posix_port {

enum class FileStep : uint8_t { Open, Read, Close };

struct DosFailure {
  pc::DosStatus status;
  uint16_t extended_error;
};

// ENOENT 2, ENOTDIR 3, EMFILE/ENFILE 4, EACCES/EPERM 5 and the like (a
// symbolic link loop too: the name is there but cannot be followed); EIO a
// critical general failure, ENOMEDIUM a critical "drive not ready", a
// missing device a critical "unknown unit"; anything else access denied.
DosFailure dos_failure_for_errno(int error_number, FileStep step);

// DOS error `code`, which DOS then gives as the extended error too.
DosFailure plain_dos_error(uint16_t code);

// Another process holds the file under a lock that forbids reading it.
DosFailure sharing_violation();

// The name is not a regular file (a directory, FIFO or device).
DosFailure not_a_regular_file();

}  // namespace posix_port
