// DOS critical errors: the run-time error each one raises, and what a run
// shows when one strikes during an open, a read or a close.
#include "runtime/dos_failures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/error_numbers.h"
#include "runtime/text_file.h"
#include "tests/named_cases.h"
#include "tests/unit/service_run.h"

namespace {

using named_cases::PrintTo;

namespace error = runtime::error;
using service_run::redirected_machine;
using service_run::reported_message;
using service_run::run_services;

// AH at INT 24h: bit 7 clear for a disk error (the low bits name the drive
// area and the operation), set for anything else.
constexpr uint8_t kDiskRead = 0x00;
// Bit 7 is clear, so the mapping takes this as a disk error. Bit 0 is set, which at INT 24h means
// that a write failed.
constexpr uint8_t kDiskWriteInData = 0x1D;
constexpr uint8_t kNotDisk = pc::kNotDiskError;
using pc::kCharacterDeviceAttribute;
// An attribute word with the character-device bit clear. Paired with kNotDisk it makes the third
// kind of failure, one that is neither a disk nor a character device.
constexpr uint16_t kBlockDevice = 0x0000;

// Neither name has a drive or a directory, so an open must complete it from the current directory.
// The simulated machine's files are keyed by the completed paths, C:\USERINFO.DAT and
// C:\OTHER.DAT.
constexpr auto kCallerName = runtime::checked_file_name("USERINFO.DAT");
constexpr auto kOtherName = runtime::checked_file_name("OTHER.DAT");

// One row of the mapping on its own: the values a handler would be given and the run-time error
// number expected for them. Nothing is opened or read for these rows.
struct CriticalCase {
  const char* name;
  pc::CriticalError critical;  // ah, error code, device attribute, extended
  uint16_t run_time_error;
};

class CriticalErrorMap : public testing::TestWithParam<CriticalCase> {};

// Calls the mapping directly, without a simulated machine, so a failure here points at the rules
// and not at the handler or the end of the run. Several rows fit more than one rule, and for those
// the number shows which rule is tried first.
TEST_P(CriticalErrorMap, FirstRuleThatHoldsDecides) {
  const CriticalCase& c = GetParam();
  EXPECT_EQ(runtime::critical_error_number(c.critical), c.run_time_error);
}

// Extended errors 20h and 21h are tried first: code 02h on a disk gives kDiskNotReady, but with
// extended error 20h it gives kPermissionDenied. After that the error code decides, for some codes
// together with the kind of device. Code 02h splits three ways: disk kDiskNotReady, character
// device kDeviceTimeout, neither kDeviceIoError. Code 07h is kDiskMediaError on a disk and
// kDeviceIoError on a character device. Codes such as 04h, 08h and 0Ch end as kDeviceIoError.
INSTANTIATE_TEST_SUITE_P(
    Rows, CriticalErrorMap,
    testing::Values(
        // A sharing or lock violation decides before the error code does.
        CriticalCase{"sharing_on_not_ready_disk",
                     {kDiskRead, 0x02, kBlockDevice, 0x20},
                     error::kPermissionDenied},
        CriticalCase{"lock_on_general_failure",
                     {kDiskRead, 0x0C, kBlockDevice, 0x21},
                     error::kPermissionDenied},
        CriticalCase{"sharing_on_out_of_paper",
                     {kNotDisk, 0x09, kCharacterDeviceAttribute, 0x20},
                     error::kPermissionDenied},
        CriticalCase{"write_protect_disk",
                     {kDiskWriteInData, 0x00, kBlockDevice, 0x13},
                     error::kPermissionDenied},
        CriticalCase{"unknown_unit",
                     {kDiskRead, 0x01, kBlockDevice, 0x14},
                     error::kDeviceUnavailable},
        CriticalCase{"unknown_unit_character_device",
                     {kNotDisk, 0x01, kCharacterDeviceAttribute, 0},
                     error::kDeviceUnavailable},
        CriticalCase{"out_of_paper",
                     {kNotDisk, 0x09, kCharacterDeviceAttribute, 0x1C},
                     error::kOutOfPaper},
        CriticalCase{"write_fault_disk",
                     {kDiskWriteInData, 0x0A, kBlockDevice, 0x1D},
                     error::kDeviceFault},
        CriticalCase{"write_fault_character_device",
                     {kNotDisk, 0x0A, kCharacterDeviceAttribute, 0},
                     error::kDeviceFault},
        CriticalCase{"not_ready_disk",
                     {kDiskRead, 0x02, kBlockDevice, 0x15},
                     error::kDiskNotReady},
        // Only bit 7 of AH tells a disk error; the attribute is not looked at.
        CriticalCase{"not_ready_disk_other_ah_bits",
                     {0x7F, 0x02, kCharacterDeviceAttribute, 0},
                     error::kDiskNotReady},
        CriticalCase{"not_ready_character_device",
                     {kNotDisk, 0x02, kCharacterDeviceAttribute, 0x15},
                     error::kDeviceTimeout},
        CriticalCase{"not_ready_neither_disk_nor_character_device",
                     {kNotDisk, 0x02, kBlockDevice, 0},
                     error::kDeviceIoError},
        CriticalCase{"unknown_media_disk",
                     {kDiskRead, 0x07, kBlockDevice, 0x1A},
                     error::kDiskMediaError},
        CriticalCase{"unknown_media_character_device",
                     {kNotDisk, 0x07, kCharacterDeviceAttribute, 0},
                     error::kDeviceIoError},
        CriticalCase{"other_extended_error_ignored",
                     {kDiskRead, 0x02, kBlockDevice, 0x22},
                     error::kDiskNotReady},
        CriticalCase{"bad_command",
                     {kDiskRead, 0x03, kBlockDevice, 0x16},
                     error::kDeviceIoError},
        CriticalCase{"crc_error",
                     {kDiskRead, 0x04, kBlockDevice, 0x17},
                     error::kDeviceIoError},
        CriticalCase{"seek_error",
                     {kDiskRead, 0x06, kBlockDevice, 0x19},
                     error::kDeviceIoError},
        CriticalCase{"sector_not_found",
                     {kDiskRead, 0x08, kBlockDevice, 0x1B},
                     error::kDeviceIoError},
        CriticalCase{"read_fault",
                     {kDiskRead, 0x0B, kBlockDevice, 0x1E},
                     error::kDeviceIoError},
        CriticalCase{"general_failure",
                     {kDiskRead, 0x0C, kBlockDevice, 0x1F},
                     error::kDeviceIoError},
        CriticalCase{"general_failure_character_device",
                     {kNotDisk, 0x0C, kCharacterDeviceAttribute, 0},
                     error::kDeviceIoError},
        CriticalCase{"damaged_allocation_table",
                     {kNotDisk, 0x0C, kBlockDevice, 0},
                     error::kDeviceIoError}),
    named_cases::by_name);

// ---- Through a run ----

enum class Call { CurrentDirectory, Open, Read, Close };

// One fault planted in one DOS call of a short run. The message is the text expected in the
// report, and disk_resets is how many disk resets the simulator must have counted by the end.
struct CriticalRunCase {
  const char* name;
  Call call;
  pc::DosVersion dos_version;
  pc::CriticalError critical;
  const char* message;
  int disk_resets;
};

class CriticalErrorDuringACall
    : public testing::TestWithParam<CriticalRunCase> {};

// Plants the fault in a single call, then runs the same sequence for each row: open two files,
// read one to its end, close it. The failing service must not return to its caller, so whichever
// call is hit, the run ends with a report and the handles are closed by the end sequence.
TEST_P(CriticalErrorDuringACall, EndsTheRunWithItsReportAndNoHandleOpen) {
  const CriticalRunCase& c = GetParam();
  // Must match the path the runtime builds from kCallerName, or the planted fault would sit on a
  // file that is not the one opened.
  constexpr char kPath[] = "C:\\USERINFO.DAT";
  sim::Machine m = redirected_machine();
  m.dos_version = c.dos_version;
  // Another file is open the whole time: the end of the run closes it.
  m.files["C:\\OTHER.DAT"].bytes = "OTHER\r\n";
  // Indexing creates the entry, and the reference lets the switch below plant its fault in that
  // same entry. This has to be done before the machine is handed to run_services.
  sim::SimFile& file = m.files[kPath];
  file.bytes = "100\r\n";
  switch (c.call) {
    case Call::CurrentDirectory:
      // This fault belongs to the machine and not to a file, so it is not tied to USERINFO.DAT as
      // the other three are.
      m.current_directory_fault.critical = c.critical;
      break;
    case Call::Open:
      file.open.critical = c.critical;
      break;
    case Call::Read:
      // A read fault needs a point to strike as well as an error. Position 0 makes the first read
      // fail, so the value 100 does not reach the program.
      file.read_fails_at = 0;
      file.read.critical = c.critical;
      break;
    case Call::Close:
      file.close.critical = c.critical;
      break;
  }
  // Set by the last statement of the run only. It stays false if a service ends the run, and turns
  // true if the error is swallowed and the calls go on.
  bool went_on = false;
  // File 2 is opened before file 1, so it already holds a handle when the open, read or close of
  // USERINFO.DAT fails. Opened later, it would leave the open case with nothing for the end of the
  // run to close.
  const sim::Result r = run_services(m, [&went_on] {
    runtime::open_input(kOtherName, 2);
    runtime::open_input(kCallerName, 1);
    runtime::TextVariable item;
    while (runtime::at_end(1) == 0) runtime::read_item(1, &item);
    // Reached in the Close rows, where the open and the reads have succeeded; the fault then
    // strikes with the whole file already read.
    runtime::close_file(1);
    went_on = true;
  });
  EXPECT_FALSE(went_on);
  // A run that ends in an error report still exits with code 0, so the code alone does not show
  // the failure. The message does, and the full output is printed if it differs.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(reported_message(r), c.message) << r.stdout_bytes;
  // Covers file 2, and in the Read and Close rows also file 1, whose own close may be the call
  // that failed.
  EXPECT_TRUE(r.open_handles.empty());
  EXPECT_EQ(r.disk_resets, c.disk_resets);
}

constexpr pc::DosVersion kDos6{6, 22};
// DOS 2.11 is above the 2.10 minimum checked at start-up, so these runs get as far as the open and
// the read instead of being refused.
constexpr pc::DosVersion kDos2{2, 11};

// In these rows a reset goes with write protection, code 00h with extended error 13h, whether it
// strikes in the directory call, the open or the close. Code 00h alone does not bring one: with
// extended error 20h the sharing rule decides and the count stays 0. The row dos_2_open_not_ready
// carries extended error 20h on purpose. Under DOS 6 that would give "Permission denied", so "Disk
// not ready" shows that the value was not used.
INSTANTIATE_TEST_SUITE_P(
    Calls, CriticalErrorDuringACall,
    testing::Values(
        // Building the path asks DOS for the current directory first.
        CriticalRunCase{"current_directory_not_ready",
                        Call::CurrentDirectory,
                        kDos6,
                        {kDiskRead, 0x02, kBlockDevice, 0x15},
                        "Disk not ready",
                        0},
        CriticalRunCase{"current_directory_write_protect",
                        Call::CurrentDirectory,
                        kDos6,
                        {kDiskWriteInData, 0x00, kBlockDevice, 0x13},
                        "Permission denied",
                        1},
        CriticalRunCase{"open_not_ready",
                        Call::Open,
                        kDos6,
                        {kDiskRead, 0x02, kBlockDevice, 0x15},
                        "Disk not ready",
                        0},
        CriticalRunCase{"open_write_protect_resets_the_disk_first",
                        Call::Open,
                        kDos6,
                        {kDiskWriteInData, 0x00, kBlockDevice, 0x13},
                        "Permission denied",
                        1},
        CriticalRunCase{"open_sharing_violation_no_reset",
                        Call::Open,
                        kDos6,
                        {kDiskRead, 0x00, kBlockDevice, 0x20},
                        "Permission denied",
                        0},
        CriticalRunCase{"open_unknown_unit",
                        Call::Open,
                        kDos6,
                        {kDiskRead, 0x01, kBlockDevice, 0x14},
                        "Device unavailable",
                        0},
        CriticalRunCase{"read_not_ready",
                        Call::Read,
                        kDos6,
                        {kDiskRead, 0x02, kBlockDevice, 0x15},
                        "Disk not ready",
                        0},
        CriticalRunCase{"read_crc_error",
                        Call::Read,
                        kDos6,
                        {kDiskRead, 0x04, kBlockDevice, 0x17},
                        "Device I/O error",
                        0},
        CriticalRunCase{"read_unknown_media",
                        Call::Read,
                        kDos6,
                        {kDiskRead, 0x07, kBlockDevice, 0x1A},
                        "Disk-media error",
                        0},
        CriticalRunCase{"read_lock_violation",
                        Call::Read,
                        kDos6,
                        {kDiskRead, 0x0C, kBlockDevice, 0x21},
                        "Permission denied",
                        0},
        CriticalRunCase{"read_write_fault",
                        Call::Read,
                        kDos6,
                        {kDiskRead, 0x0A, kBlockDevice, 0x1D},
                        "Device fault",
                        0},
        CriticalRunCase{"close_write_protect",
                        Call::Close,
                        kDos6,
                        {kDiskWriteInData, 0x00, kBlockDevice, 0x13},
                        "Permission denied",
                        1},
        CriticalRunCase{"close_general_failure",
                        Call::Close,
                        kDos6,
                        {kDiskRead, 0x0C, kBlockDevice, 0x1F},
                        "Device I/O error",
                        0},
        CriticalRunCase{"close_out_of_paper",
                        Call::Close,
                        kDos6,
                        {kNotDisk, 0x09, kCharacterDeviceAttribute, 0x1C},
                        "Out of paper",
                        0},
        // Under DOS 2 there is no extended error: the error code decides,
        // and the extended error is never asked for.
        CriticalRunCase{"dos_2_open_not_ready",
                        Call::Open,
                        kDos2,
                        {kDiskRead, 0x02, kBlockDevice, 0x20},
                        "Disk not ready",
                        0},
        CriticalRunCase{"dos_2_read_general_failure",
                        Call::Read,
                        kDos2,
                        {kDiskRead, 0x0C, kBlockDevice, 0},
                        "Device I/O error",
                        0}),
    named_cases::by_name);

}  // namespace
