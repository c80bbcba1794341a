// The run-time error report on the simulated PC: its layout at the console
// and on redirected handles, the key prompt, the message texts, the place of
// the failing call, the order of the end sequence, and the start-up ends
// under old DOS versions.
#include "runtime/error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_lifecycle.h"
#include "tests/e2e/expected_report_line.h"
#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"
#include "tests/unit/program_fixtures.h"
#include "tests/unit/screen_expectations.h"
#include "tests/unit/service_run.h"

namespace {

using expected::place_text;
using expected::report_line;
using named_cases::PrintTo;
using unit::expect_cursor_at;
using unit::expect_screen;
using unit::padded;

// USERINFO.DAT missing, the command line " 100".
sim::Machine missing_caller_file() {
  // No file is added, so the program's open fails with "File not found". The tail begins with a
  // space because DOS keeps the one between the program name and its arguments.
  sim::Machine m;
  m.tail = " 100";
  return m;
}

// USERINFO.DAT present, but its first read fails with access denied.
sim::Machine unreadable_caller_file() {
  sim::Machine m =
      sim::machine_with_caller_file(unit::kSampleCallerFile, " 100");
  // With input at the console, a report on the screen is followed by the key prompt, which the
  // end-sequence test relies on.
  m.stdin_device = sim::kConsoleDevice;
  sim::SimFile& file = m.files["C:\\USERINFO.DAT"];
  file.read_fails_at = 0;
  // An ordinary DOS error returned by the call, not a critical error. The report for it reads
  // "Path/File access error".
  file.read.dos_error = 5;
  return m;
}

// Searches the whole event record, so it tells whether a wait took place but not when.
bool waited_for_key(const sim::Result& r) {
  for (const std::string& event : r.events) {
    if (event == "key wait") return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Layouts
// ---------------------------------------------------------------------------

TEST(ReportLayout, AtTheConsoleShowsReportThenPromptAndWaits) {
  sim::Machine m = missing_caller_file();
  // This key arrives only once the program waits. Without it the simulated wait would have nothing
  // to end it and the run would throw.
  m.pressed_later.push_back(pc::Keystroke{'x', 0x2D});
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> rows = unit::kBannerRows;
  // The address is taken from the run's own result, so the expected text does not depend on where
  // the calling code was placed.
  rows.insert(rows.end(), {"", report_line("File not found", r.last_place), "",
                           "Hit any key to return to system"});
  expect_screen(r, rows);
  // Rows are counted from 1 here: the report is on row 6, the prompt on row 8, and the closing
  // line end leaves the cursor at the start of row 9.
  expect_cursor_at(r, 9, 1);
  EXPECT_EQ(r.cursor_shape, 0x0607);
  EXPECT_EQ(r.keys_left, 0u);
  EXPECT_TRUE(waited_for_key(r));
  EXPECT_EQ(r.stdout_bytes, "");
  // The banner is on the screen but not among these bytes, so it does not get there through DOS
  // console output, whereas the report and the prompt do.
  EXPECT_EQ(r.console_output,
            "\r\n" + report_line("File not found", r.last_place) +
                "\r\n\r\nHit any key to return to system\r\n");
  EXPECT_TRUE(r.open_handles.empty());
}

class ReportWithRedirectedOutput : public testing::TestWithParam<uint16_t> {};

// The null device and a serial port count as redirected just as a disk file does. Banner and
// report both go to standard output, the screen stays empty, and the waiting key is left unread.
TEST_P(ReportWithRedirectedOutput, GoesToStandardOutputWithoutPrompt) {
  sim::Machine m = missing_caller_file();
  m.stdout_device = GetParam();
  m.pressed_later.push_back(pc::Keystroke{'x', 0x2D});
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_bytes, unit::kBannerBytes + "\r\n" +
                                report_line("File not found", r.last_place) +
                                "\r\n");
  EXPECT_FALSE(waited_for_key(r));
  EXPECT_EQ(r.keys_left, 1u);
  expect_screen(r, {});
}

INSTANTIATE_TEST_SUITE_P(Devices, ReportWithRedirectedOutput,
                         testing::Values(sim::kDiskFile, sim::kNulDevice,
                                         sim::kSerialDevice));

struct InputCase {
  uint16_t device;
  std::string bytes;
};

// Lets GoogleTest print a failing parameter as a device word and quoted bytes rather than as a raw
// object.
void PrintTo(const InputCase& c, std::ostream* out) {
  *out << std::hex << c.device << " " << testing::PrintToString(c.bytes);
}

class ReportWithRedirectedInput : public testing::TestWithParam<InputCase> {};

// Redirecting the input alone leaves the report on the screen and drops only the prompt, so the
// cursor stops on row 7, just below the report.
TEST_P(ReportWithRedirectedInput, IsOnTheScreenWithoutPrompt) {
  sim::Machine m = missing_caller_file();
  m.stdin_device = GetParam().device;
  m.stdin_bytes = GetParam().bytes;
  m.pressed_later.push_back(pc::Keystroke{'x', 0x2D});
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> rows = unit::kBannerRows;
  rows.insert(rows.end(), {"", report_line("File not found", r.last_place)});
  expect_screen(r, rows);
  expect_cursor_at(r, 7, 1);
  EXPECT_FALSE(waited_for_key(r));
  EXPECT_EQ(r.keys_left, 1u);
  // The redirected input is not consumed either: for the disk file the five bytes of "yes\r\n" are
  // still there.
  EXPECT_EQ(r.stdin_bytes_left, GetParam().bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Devices, ReportWithRedirectedInput,
                         testing::Values(InputCase{sim::kDiskFile, "yes\r\n"},
                                         InputCase{sim::kNulDevice, ""},
                                         InputCase{sim::kSerialDevice, "k"}));

// ---------------------------------------------------------------------------
// The prompt's wait
// ---------------------------------------------------------------------------

TEST(ReturnPrompt, KeyTypedAheadIsThrownAwayAndTheWaitGoesOn) {
  // Both keys are in the buffer before the prompt and no later key is supplied. If one of them
  // could end the wait, the run would finish; instead the simulator runs out of keys and throws.
  sim::Machine m = missing_caller_file();
  m.typed_ahead = {{'a', 0x1E}, {'\r', 0x1C}};
  EXPECT_THROW(sim::run(m), std::runtime_error);
}

// The count of 0 covers both groups: 'a' and Enter were discarded, and 'b' was taken by the wait.
TEST(ReturnPrompt, OnlyAKeyPressedAfterThePromptEndsTheWait) {
  sim::Machine m = missing_caller_file();
  m.typed_ahead = {{'a', 0x1E}, {'\r', 0x1C}};
  m.pressed_later = {{'b', 0x30}};
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.keys_left, 0u);
  EXPECT_EQ(r.row_text(8), padded("Hit any key to return to system"));
  expect_cursor_at(r, 9, 1);
}

// ---------------------------------------------------------------------------
// Message texts
// ---------------------------------------------------------------------------

struct MessageCase {
  uint16_t error;
  const char* text;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.error; }

class MessageTexts : public testing::TestWithParam<MessageCase> {};

// Raises the number directly after start_run, without a service that fails. Output goes to a file,
// so there is no prompt and no key has to be supplied.
TEST_P(MessageTexts, ReportNamesTheError) {
  const MessageCase& c = GetParam();
  sim::Machine m;
  m.stdout_device = sim::kDiskFile;
  const sim::Result r = sim::run(m, [&c] {
    runtime::start_run();
    runtime::raise_run_time_error(c.error);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(service_run::reported_message(r), c.text) << r.stdout_bytes;
}

// The last five rows are numbers without a text of their own. 54 lies between the listed 53 and
// 55, and 77 just past 76, so a lookup that slipped to a neighbour would show the wrong message.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageTexts,
    testing::Values(
        MessageCase{5, "Illegal function call"},
        MessageCase{7, "Out of memory"}, MessageCase{14, "Out of string space"},
        MessageCase{16, "String formula too complex"},
        MessageCase{24, "Device timeout"}, MessageCase{25, "Device fault"},
        MessageCase{27, "Out of paper"},
        MessageCase{52, "Bad file name or number"},
        MessageCase{53, "File not found"}, MessageCase{55, "File already open"},
        MessageCase{57, "Device I/O error"},
        MessageCase{62, "Input past end of file"},
        MessageCase{64, "Bad file name"}, MessageCase{68, "Device unavailable"},
        MessageCase{70, "Permission denied"}, MessageCase{71, "Disk not ready"},
        MessageCase{72, "Disk-media error"},
        MessageCase{75, "Path/File access error"},
        MessageCase{76, "Path not found"},
        MessageCase{255, "Unprintable error"},
        MessageCase{1, "Unprintable error"},
        MessageCase{54, "Unprintable error"},
        MessageCase{77, "Unprintable error"},
        MessageCase{200, "Unprintable error"}));

// ---------------------------------------------------------------------------
// The place of the failing call
// ---------------------------------------------------------------------------

TEST(ReportPlace, SameFailingCallGivesSamePlaceOnEveryRun) {
  // Both runs start from the same machine, so their complete output must agree, address included.
  sim::Machine m = missing_caller_file();
  m.stdout_device = sim::kDiskFile;
  const sim::Result first = sim::run(m);
  const sim::Result second = sim::run(m);
  EXPECT_EQ(first.stdout_bytes, second.stdout_bytes);
  EXPECT_EQ(place_text(first.last_place), place_text(second.last_place));
  // Without this check, two reports that both left the place out would also compare equal.
  EXPECT_NE(first.stdout_bytes.find(place_text(first.last_place)),
            std::string::npos);
}

// One run fails in the open and the other in the first read. The two messages confirm that each
// failed where it was meant to, before the places are compared.
TEST(ReportPlace, DifferentFailingCallsGiveDifferentPlaces) {
  sim::Machine open_fails = missing_caller_file();
  open_fails.stdout_device = sim::kDiskFile;
  sim::Machine read_fails = unreadable_caller_file();
  read_fails.stdout_device = sim::kDiskFile;
  const sim::Result open_result = sim::run(open_fails);
  const sim::Result read_result = sim::run(read_fails);
  EXPECT_EQ(open_result.stdout_bytes,
            unit::kBannerBytes + "\r\n" +
                report_line("File not found", open_result.last_place) + "\r\n");
  EXPECT_EQ(read_result.stdout_bytes,
            unit::kBannerBytes + "\r\n" +
                report_line("Path/File access error", read_result.last_place) +
                "\r\n");
  EXPECT_NE(place_text(open_result.last_place),
            place_text(read_result.last_place));
}

// An error raised outside any service call has no place of its own: the
// report says 0000:0000 rather than an address that changes between runs.
TEST(ReportPlace, ErrorOutsideAServiceCallHasPlaceZero) {
  sim::Machine m;
  m.stdout_device = sim::kDiskFile;
  // The body replaces the whole program, so no banner comes before the report.
  const sim::Result r = sim::run(m, [] {
    runtime::start_run();
    runtime::raise_run_time_error(5);
  });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.stdout_bytes,
      "\r\n" + report_line("Illegal function call", "0000:0000") + "\r\n");
}

// ---------------------------------------------------------------------------
// The end sequence after a report
// ---------------------------------------------------------------------------

std::vector<std::string> events_from_first_close(const sim::Result& r) {
  // Drops what happened during the run and starts with the first close itself. If no file was
  // closed, the list is empty and the comparison in the caller fails.
  std::vector<std::string> events;
  bool seen_close = false;
  for (const std::string& event : r.events) {
    seen_close = seen_close || event == "close";
    if (seen_close) events.push_back(event);
  }
  return events;
}

// The file left open by the failed read is closed before the wait, so it does not stay open while
// the prompt is up. BREAK and the critical-error handler are put back only after the key, which
// keeps them in the run's state during the prompt.
TEST(EndSequence, ClosesFilesBeforePromptAndRestoresStateAfterIt) {
  for (const bool break_was_on : {false, true}) {
    SCOPED_TRACE(break_was_on ? "BREAK ON" : "BREAK OFF");
    sim::Machine m = unreadable_caller_file();
    m.break_checking = break_was_on;
    m.pressed_later.push_back(pc::Keystroke{'x', 0x2D});
    const sim::Result r = sim::run(m);
    EXPECT_EQ(r.exit_code, 0);
    // The handler goes in before BREAK is switched off, and the end undoes the two in reverse
    // order.
    EXPECT_EQ(r.events.at(0), "install handler");
    EXPECT_EQ(r.events.at(1), "break off");
    // The old BREAK setting is written back in both passes, so even a machine that started with
    // BREAK off records a second "break off".
    EXPECT_EQ(events_from_first_close(r),
              (std::vector<std::string>{"close", "key wait", "cursor shape",
                                        break_was_on ? "break on" : "break off",
                                        "restore handler"}));
    EXPECT_TRUE(r.open_handles.empty());
    EXPECT_EQ(r.break_checking, break_was_on);
    // Two separate facts: the handler was in place at some time, and it is gone once the program
    // has ended.
    EXPECT_TRUE(r.critical_handler_ever_installed);
    EXPECT_FALSE(r.critical_handler_installed);
    EXPECT_EQ(r.row_text(6),
              padded(report_line("Path/File access error", r.last_place)));
    EXPECT_EQ(r.row_text(8), padded("Hit any key to return to system"));
  }
}

TEST(EndSequence, BreakIsOffAndHandlerInstalledWhileTheRunGoesOn) {
  sim::Machine m;
  m.break_checking = true;
  m.stdout_device = sim::kDiskFile;
  // Starts as true so that the check below fails if the body does not get as far as reading the
  // setting.
  bool break_during_run = true;
  const sim::Result r = sim::run(m, [&] {
    runtime::start_run();
    break_during_run = pc::break_checking();
    runtime::raise_run_time_error(53);
  });
  EXPECT_FALSE(break_during_run);
  EXPECT_TRUE(r.break_checking);
  // The complete record. Output is redirected and no file is open, so close, key wait and cursor
  // shape do not appear.
  EXPECT_EQ(r.events,
            (std::vector<std::string>{"install handler", "break off",
                                      "break on", "restore handler"}));
}

// ---------------------------------------------------------------------------
// Start-up under old DOS versions
// ---------------------------------------------------------------------------

struct FatalCase {
  const char* name;
  uint16_t stdout_device;
};

class TooOldDos : public testing::TestWithParam<FatalCase> {};

// The version check comes before the run changes anything: handler, BREAK, cursor shape and screen
// mode stay as they were and no file is opened. Console input and a ready key are supplied, yet
// the key is left over, so this report does not prompt.
TEST_P(TooOldDos, Dos200GetsTheFatalReportAndNothingElse) {
  sim::Machine m =
      sim::machine_with_caller_file(unit::kSampleCallerFile, " 100");
  m.dos_version = {2, 0};
  m.stdout_device = GetParam().stdout_device;
  m.stdin_device = sim::kConsoleDevice;
  m.break_checking = true;
  // This field counts rows from 0 while the checks count from 1, so 10 is row 11 there. The
  // leading line end moves to row 12, where the text goes, and the trailing one leaves the cursor
  // on row 13.
  m.cursor_row = 10;
  m.pressed_later.push_back(pc::Keystroke{'x', 0x2D});
  const sim::Result r = sim::run(m);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.ended_through_dos1);
  // Checked for both outputs. With standard output sent to a file the message goes to the file and
  // to the console output as well, but the simulated screen stays empty.
  EXPECT_EQ(r.console_output, "\r\nRequires DOS 2.10 or later\r\n");
  if (GetParam().stdout_device == sim::kConsoleDevice) {
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_EQ(r.row_text(12), padded("Requires DOS 2.10 or later"));
    expect_cursor_at(r, 13, 1);
  } else {
    EXPECT_EQ(r.stdout_bytes, "\r\nRequires DOS 2.10 or later\r\n");
    expect_screen(r, {});
  }
  EXPECT_TRUE(r.events.empty());  // no handler, no BREAK, no cursor change
  EXPECT_FALSE(r.critical_handler_ever_installed);
  EXPECT_TRUE(r.break_checking);
  EXPECT_EQ(r.keys_left, 1u);
  EXPECT_TRUE(r.opened_paths.empty());
  EXPECT_EQ(r.mode_sets, 0);
  EXPECT_EQ(r.cursor_position_sets, 0);
}

INSTANTIATE_TEST_SUITE_P(Outputs, TooOldDos,
                         testing::Values(FatalCase{"console",
                                                   sim::kConsoleDevice},
                                         FatalCase{"file", sim::kDiskFile}),
                         named_cases::by_name);

// A plain TEST does not use the fixture class above; it only shares the name, and the
// parameterized tests run as Outputs/TooOldDos. Exit code 1 marks a normal run here, in contrast
// to the 0 after an error report.
TEST(TooOldDos, EveryVersionFrom210RunsNormally) {
  for (const pc::DosVersion version :
       {pc::DosVersion{2, 10}, pc::DosVersion{2, 11}, pc::DosVersion{3, 30},
        pc::DosVersion{7, 10}}) {
    sim::Machine m =
        sim::machine_with_caller_file(unit::kSampleCallerFile, " 100");
    m.dos_version = version;
    const sim::Result r = sim::run(m);
    SCOPED_TRACE(testing::Message()
                 << int{version.major} << "." << int{version.minor});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.row_text(5), padded("Security Levels Match"));
    EXPECT_EQ(r.console_output, "");
    EXPECT_TRUE(r.critical_handler_ever_installed);
  }
}

TEST(TooOldDos, VersionsBetween200And210AreRefused) {
  // The minor number counts hundredths, so 2.10 is minor 10 and 9 is the last one refused.
  for (const uint8_t minor : {uint8_t{0}, uint8_t{1}, uint8_t{9}}) {
    sim::Machine m =
        sim::machine_with_caller_file(unit::kSampleCallerFile, " 100");
    m.dos_version = {2, minor};
    m.stdout_device = sim::kDiskFile;
    const sim::Result r = sim::run(m);
    // minor is a byte, which a stream would print as a character; int{} makes it a number.
    EXPECT_EQ(r.stdout_bytes, "\r\nRequires DOS 2.10 or later\r\n")
        << int{minor};
  }
}

// DOS 1 has no version call and answers with major 0, so {0, 0} stands beside 1.25. These runs end
// the DOS 1 way and give no message, not even the one DOS 2.00 gets.
TEST(TooOldDos, Dos1EndsSilently) {
  for (const pc::DosVersion version :
       {pc::DosVersion{0, 0}, pc::DosVersion{1, 25}}) {
    sim::Machine m =
        sim::machine_with_caller_file(unit::kSampleCallerFile, " 100");
    m.dos_version = version;
    m.stdout_device = sim::kDiskFile;
    // Covers the screen with a known letter and colour, so that clearing it or writing in another
    // attribute would be caught by the last check.
    m.initial_cells = unit::filled_cells(80, 25, 'Q', 0x1E);
    const sim::Result r = sim::run(m);
    EXPECT_TRUE(r.ended_through_dos1);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_EQ(r.console_output, "");
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(r.opened_paths.empty());
    EXPECT_TRUE(r.all_attributes_are(0x1E));
  }
}

}  // namespace
