// The numbers of the run-time errors that the services raise.
#pragma once

#include <stdint.h>

namespace runtime::error {

constexpr uint16_t kIllegalFunctionCall = 5;
constexpr uint16_t kOutOfMemory = 7;
constexpr uint16_t kOutOfStringSpace = 14;
constexpr uint16_t kStringFormulaTooComplex = 16;
constexpr uint16_t kDeviceTimeout = 24;
constexpr uint16_t kDeviceFault = 25;
constexpr uint16_t kOutOfPaper = 27;
constexpr uint16_t kBadFileNameOrNumber = 52;
constexpr uint16_t kFileNotFound = 53;
constexpr uint16_t kFileAlreadyOpen = 55;
constexpr uint16_t kDeviceIoError = 57;
constexpr uint16_t kInputPastEndOfFile = 62;
constexpr uint16_t kBadFileName = 64;
constexpr uint16_t kDeviceUnavailable = 68;
constexpr uint16_t kPermissionDenied = 70;
constexpr uint16_t kDiskNotReady = 71;
constexpr uint16_t kDiskMediaError = 72;
constexpr uint16_t kPathFileAccessError = 75;
constexpr uint16_t kPathNotFound = 76;

// The fatal start-up error of a DOS version below 2.10; numbers from here up
// end the run without a place, a prompt or any clean-up.
constexpr uint16_t kRequiresDos210 = 0x9800;

}  // namespace runtime::error
