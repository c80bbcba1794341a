// Writes to standard output that fail: a critical error ends the run with
// its run-time error and costs one wait for INT 24h, after which nothing
// more is sent to the failing device; any other failed write is not
// examined.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "runtime/error_report.h"
#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"
#include "tests/unit/program_fixtures.h"

namespace {

using named_cases::PrintTo;

// AH at INT 24h: bit 7 set for a character device, bit 0 for a write, bits
// 3 to 5 for the answers allowed.
constexpr uint8_t kCharacterWrite = 0xB9;
constexpr uint8_t kDiskWriteInData = 0x3D;
using pc::kCharacterDeviceAttribute;
constexpr uint16_t kBlockDevice = 0x0000;
// A character device that is not the console, such as PRN.
constexpr uint16_t kPrinter = 0x80A0;

const std::string kVerdictBytes = "Security Levels Match\r\n";

struct OutputFailureCase {
  const char* name;
  bool caller_file_present;
  uint16_t stdout_device;
  std::size_t good_bytes;  // taken by the device before it fails
  sim::Fault fault;
  int exit_code;
  std::string written;    // what reached the device
  uint16_t error_number;  // reported, 0 for none
  int failed_output_writes;
  int disk_resets;
};

class OutputFailure : public testing::TestWithParam<OutputFailureCase> {};

TEST_P(OutputFailure, EndsTheRunOnceOrIsNotExamined) {
  const OutputFailureCase& c = GetParam();
  sim::Machine m =
      sim::machine_with_caller_file(unit::kSampleCallerFile, " 100");
  if (!c.caller_file_present) m.files.clear();
  m.stdout_device = c.stdout_device;
  m.output_fault = sim::OutputFault{c.good_bytes, c.fault};
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_EQ(r.stdout_bytes, c.written);
  EXPECT_EQ(runtime::error_number, c.error_number);
  EXPECT_EQ(r.failed_output_writes, c.failed_output_writes);
  EXPECT_EQ(r.disk_resets, c.disk_resets);
  EXPECT_TRUE(r.open_handles.empty());
  EXPECT_FALSE(r.critical_handler_installed);
}

sim::Fault critical(uint8_t ah, uint8_t code, uint16_t attribute,
                    uint16_t extended) {
  sim::Fault fault;
  fault.critical = pc::CriticalError{ah, code, attribute, extended};
  return fault;
}

sim::Fault dos_error(uint16_t code) {
  sim::Fault fault;
  fault.dos_error = code;
  return fault;
}

const std::string& kBanner = unit::kBannerBytes;

INSTANTIATE_TEST_SUITE_P(
    Writes, OutputFailure,
    testing::Values(
        OutputFailureCase{
            "out_of_paper_at_the_first_byte", true, kPrinter, 0,
            critical(kCharacterWrite, 0x09, kCharacterDeviceAttribute, 0x1C), 0,
            "", 27, 1, 0},
        // The caller file has been read and closed: the verdict is lost.
        OutputFailureCase{
            "out_of_paper_at_the_verdict", true, kPrinter, kBanner.size(),
            critical(kCharacterWrite, 0x09, kCharacterDeviceAttribute, 0x1C), 0,
            kBanner, 27, 1, 0},
        OutputFailureCase{
            "printer_not_ready_is_a_device_timeout", true, kPrinter, 10,
            critical(kCharacterWrite, 0x02, kCharacterDeviceAttribute, 0x15), 0,
            kBanner.substr(0, 10), 24, 1, 0},
        OutputFailureCase{
            "write_fault", true, kPrinter, 3,
            critical(kCharacterWrite, 0x0A, kCharacterDeviceAttribute, 0x1D), 0,
            kBanner.substr(0, 3), 25, 1, 0},
        OutputFailureCase{"file_on_a_write_protected_disk", true,
                          sim::kDiskFile, 0,
                          critical(kDiskWriteInData, 0x00, kBlockDevice, 0x13),
                          0, "", 70, 1, 1},
        // The report of another error meets the failing device: that report
        // stays the run's one report, and the rest of it is not sent.
        OutputFailureCase{
            "report_of_a_missing_caller_file", false, kPrinter, kBanner.size(),
            critical(kCharacterWrite, 0x09, kCharacterDeviceAttribute, 0x1C), 0,
            kBanner, 53, 1, 0},
        // A write that fails otherwise, or writes nothing (a full disk), is
        // not examined: the byte is lost and the run goes on.
        OutputFailureCase{"disk_full_writes_nothing", true, sim::kDiskFile,
                          kBanner.size(), sim::Fault{}, 1, kBanner, 0,
                          static_cast<int>(kVerdictBytes.size()), 0},
        OutputFailureCase{"failed_write_not_examined", true, sim::kDiskFile,
                          kBanner.size(), dos_error(5), 1, kBanner, 0,
                          static_cast<int>(kVerdictBytes.size()), 0}),
    named_cases::by_name);

}  // namespace
