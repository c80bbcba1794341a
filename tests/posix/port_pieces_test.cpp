// The Linux port's pure pieces: the command tail area, failures as DOS sees
// them, name matching, glyphs, the terminal's restore sequence and the
// writes of buffered output.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/command_tail_area.h"
#include "platform/posix/cp437_glyphs.h"
#include "platform/posix/errno_failures.h"
#include "platform/posix/dos_name_match.h"
#include "platform/posix/output_buffer.h"
#include "platform/posix/restore_sequence.h"
#include "tests/named_cases.h"

namespace posix_port {
namespace {

using named_cases::PrintTo;

// --- The command tail area --------------------------------------------------

struct TailCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string text;  // the bytes before the carriage return
};

class CommandTailAreaTest : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTailAreaTest, HoldsTheArgumentsAsDosStoresThem) {
  const TailCase& tail = GetParam();
  // The pointers borrow the strings of the test parameter, which outlives this test. With no
  // arguments the function gets a count of 0 and a pointer that may be null.
  std::vector<const char*> arguments;
  for (const std::string& argument : tail.arguments) {
    arguments.push_back(argument.c_str());
  }
  const CommandTailArea area =
      command_tail_area(static_cast<int>(arguments.size()), arguments.data());
  const std::string stored(area.begin(), area.begin() + tail.text.size());
  EXPECT_EQ(stored, tail.text);
  // The carriage return needs a place of its own: the longest expected text is 126 bytes, so the
  // area must hold at least 127 for the next check to stay inside it.
  ASSERT_LT(tail.text.size(), area.size());
  EXPECT_EQ(area[tail.text.size()], 0x0D);
  // Everything behind the carriage return has to be zero, so that no rest of a cut argument can be
  // seen there.
  for (size_t i = tail.text.size() + 1; i < area.size(); ++i) {
    EXPECT_EQ(area[i], 0) << "byte " << i;
  }
}

// One blank goes before every argument, empty ones included, so {"100", ""} gives " 100 ". The
// text ends at 126 bytes: 200 x's leave the blank and 125 of them. With 125 x's the blank and the
// x's already fill the text, so neither the second blank nor the y fits; with 124 the second blank
// is byte 126 and only the y is lost.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailAreaTest,
    testing::Values(
        TailCase{"no_arguments", {}, ""},
        TailCase{"one_argument", {"100"}, " 100"},
        TailCase{"arguments_joined_by_one_blank", {"1", "0", "0"}, " 1 0 0"},
        TailCase{"blank_inside_an_argument", {"a  b"}, " a  b"},
        TailCase{"empty_argument_last", {"100", ""}, " 100 "},
        TailCase{"empty_argument_first", {"", "100"}, "  100"},
        TailCase{"only_an_empty_argument", {""}, " "},
        TailCase{"tab_kept", {"\t100"}, " \t100"},
        TailCase{"cut_at_126_bytes",
                 {std::string(200, 'x')},
                 " " + std::string(125, 'x')},
        TailCase{"second_argument_past_the_end",
                 {std::string(125, 'x'), "y"},
                 " " + std::string(125, 'x')},
        TailCase{"exactly_126_bytes",
                 {std::string(124, 'x'), "y"},
                 " " + std::string(124, 'x') + " "}),
    named_cases::by_name);

// --- Failures as DOS codes --------------------------------------------------

struct ErrnoCase {
  const char* name;
  int error_number;
  uint16_t dos_error;     // 0 for a critical error
  uint8_t critical_code;  // the INT 24h error code of a critical error
};

class DosFailureTest : public testing::TestWithParam<ErrnoCase> {};

TEST_P(DosFailureTest, MapsErrnoToWhatDosReports) {
  const ErrnoCase& mapping = GetParam();
  // The expected codes hold for every one of these steps, so each errno is tried with all three.
  for (FileStep step : {FileStep::Open, FileStep::Read, FileStep::Close}) {
    const DosFailure failure =
        dos_failure_for_errno(mapping.error_number, step);
    EXPECT_FALSE(failure.status.ok());
    // A row's dos_error picks the branch: ENOENT with 0x02 must be an ordinary failure, EIO with 0
    // a critical error. The critical_code of an ordinary row is not looked at.
    if (mapping.dos_error != 0) {
      EXPECT_FALSE(failure.status.critical);
      EXPECT_EQ(failure.status.error, mapping.dos_error);
      // For an ordinary failure the extended error repeats the plain one. Only a sharing
      // violation, tested further down, has the two differ.
      EXPECT_EQ(failure.extended_error, mapping.dos_error);
    } else {
      // This has to end the test on failure, since the critical_error fields read next only count
      // when the status is critical.
      ASSERT_TRUE(failure.status.critical);
      const pc::CriticalError& critical = failure.status.critical_error;
      EXPECT_EQ(critical.error_code, mapping.critical_code);
      EXPECT_EQ(critical.ah & pc::kNotDiskError, 0) << "a disk error";
      EXPECT_EQ(critical.ah & pc::kDiskWrite, 0) << "while reading";
      EXPECT_EQ(critical.device_attribute & pc::kCharacterDeviceAttribute, 0)
          << "a block device";
      EXPECT_EQ(failure.extended_error, critical.extended_error);
      // 0x20 and 0x21 are the DOS extended errors for sharing and lock violations. A failing disk
      // must not look like a file that another process holds.
      EXPECT_NE(critical.extended_error, 0x20);
      EXPECT_NE(critical.extended_error, 0x21);
    }
  }
}

// Each row fills one of its last two columns and leaves the other 0. EINVAL stands for the errno
// values without a row of their own, which end as 0x05.
INSTANTIATE_TEST_SUITE_P(
    Errors, DosFailureTest,
    testing::Values(ErrnoCase{"no_such_file", ENOENT, 0x02, 0},
                    ErrnoCase{"not_a_directory", ENOTDIR, 0x03, 0},
                    ErrnoCase{"no_descriptor_left", EMFILE, 0x04, 0},
                    ErrnoCase{"system_file_table_full", ENFILE, 0x04, 0},
                    ErrnoCase{"access", EACCES, 0x05, 0},
                    ErrnoCase{"permission", EPERM, 0x05, 0},
                    ErrnoCase{"anything_else", EINVAL, 0x05, 0},
                    // A name that is there but cannot be followed.
                    ErrnoCase{"link_loop", ELOOP, 0x05, 0},
                    ErrnoCase{"input_output_error", EIO, 0, 0x0C},
                    ErrnoCase{"no_medium", ENOMEDIUM, 0, 0x02},
                    ErrnoCase{"no_such_device", ENODEV, 0, 0x01}),
    named_cases::by_name);

// The plain error is the same 0x05 as for denied access, so only the extended error 0x20 tells a
// caller that a lock was the reason.
TEST(DosFailureTest, ALockHeldElsewhereIsASharingViolation) {
  const DosFailure failure = sharing_violation();
  EXPECT_EQ(failure.status.error, 0x05);
  EXPECT_FALSE(failure.status.critical);
  EXPECT_EQ(failure.extended_error, 0x20);
}

// This is the counterpart of the sharing violation: the plain error is 0x05 again, but the
// extended error must keep away from both lock codes, or a directory would be reported like a
// locked file.
TEST(DosFailureTest, ANameThatIsNoRegularFileIsPlainAccessDenied) {
  const DosFailure failure = not_a_regular_file();
  EXPECT_EQ(failure.status.error, 0x05);
  EXPECT_FALSE(failure.status.critical);
  EXPECT_NE(failure.extended_error, 0x20);
  EXPECT_NE(failure.extended_error, 0x21);
}

// --- Names whatever their case ----------------------------------------------

struct NameCase {
  const char* name;
  std::vector<std::string> entries;
  const char* expected;  // nullptr: no match
};

class DosNameMatchTest : public testing::TestWithParam<NameCase> {};

TEST_P(DosNameMatchTest, FindsTheEntryTheDosNameStandsFor) {
  const NameCase& names = GetParam();
  const auto found = match_dos_name("USERINFO.DAT", names.entries);
  if (names.expected == nullptr) {
    // The streamed value is only evaluated when the check fails, which is when there is a value to
    // show.
    EXPECT_FALSE(found.has_value()) << *found;
  } else {
    // Stops the test before an empty optional would be dereferenced.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, names.expected);
  }
}

// An exact name wins wherever it stands in the list; among names that match only by folding, the
// lowest in byte order wins, so "Userinfo.dat" (U is 0x55) comes before "userinfo.dat" (u is
// 0x75). Byte 0x0E is the dot, 0x2E, without bit 0x20, so a fold that changed that bit in every
// byte would match it wrongly. That literal is split because D and A are hex digits and would
// otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(
    Names, DosNameMatchTest,
    testing::Values(
        NameCase{"exact", {"a", "USERINFO.DAT"}, "USERINFO.DAT"},
        NameCase{"lower_case", {"userinfo.dat"}, "userinfo.dat"},
        NameCase{"mixed_case", {"UserInfo.Dat"}, "UserInfo.Dat"},
        NameCase{"exact_before_folded",
                 {"userinfo.dat", "USERINFO.DAT"},
                 "USERINFO.DAT"},
        NameCase{"first_in_byte_order",
                 {"userinfo.dat", "Userinfo.dat"},
                 "Userinfo.dat"},
        NameCase{"longer_name", {"USERINFO.DAT.BAK", "XUSERINFO.DAT"}, nullptr},
        NameCase{"shorter_name", {"USERINFO.DA"}, nullptr},
        NameCase{"only_letters_fold",
                 {"USERINFO\x0e"
                  "DAT"},
                 nullptr},
        NameCase{"empty_directory", {}, nullptr}),
    named_cases::by_name);

// --- Glyphs -----------------------------------------------------------------

std::string glyph(uint8_t byte, bool utf8) {
  // Four bytes hold the longest UTF-8 form of one character. The returned length bounds the
  // string, so the buffer needs no terminating zero.
  char out[4];
  return std::string(out, cp437_glyph(byte, utf8, out));
}

// The expectations sample each region of the code page: plain ASCII, the control bytes, which have
// pictures of their own, 0x7F, accented letters and line drawing. Byte 0x00 is drawn as an
// ordinary blank and 0xFF as a no-break space.
TEST(Cp437GlyphsTest, DrawsCellsAsTheirPcGlyphs) {
  EXPECT_EQ(glyph('A', true), "A");
  EXPECT_EQ(glyph('~', true), "~");
  EXPECT_EQ(glyph(0x00, true), " ");
  EXPECT_EQ(glyph(0x01, true), "\u263A");
  EXPECT_EQ(glyph(0x7F, true), "\u2302");
  EXPECT_EQ(glyph(0x82, true), "\u00E9");
  EXPECT_EQ(glyph(0xB3, true), "\u2502");
  EXPECT_EQ(glyph(0xC9, true), "\u2554");
  EXPECT_EQ(glyph(0xE1, true), "\u00DF");
  EXPECT_EQ(glyph(0xFE, true), "\u25A0");
  EXPECT_EQ(glyph(0xFF, true), "\u00A0");
}

// Without UTF-8 a glyph outside printable ASCII becomes a question mark, 0x7F included. Byte 0x00
// stays a blank, so that empty cells do not fill the screen with question marks.
TEST(Cp437GlyphsTest, WithoutUtf8OnlyPrintableAsciiIsItself) {
  EXPECT_EQ(glyph('A', false), "A");
  EXPECT_EQ(glyph(0x00, false), " ");
  EXPECT_EQ(glyph(0x01, false), "?");
  EXPECT_EQ(glyph(0x7F, false), "?");
  EXPECT_EQ(glyph(0xC9, false), "?");
}

// Every high byte has its own glyph, so a typed character comes back as the
// byte that shows it.
TEST(Cp437GlyphsTest, EveryHighByteIsFoundFromItsGlyph) {
  // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would not end.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(cp437_byte_for(cp437_code_point(static_cast<uint8_t>(byte))),
              byte);
  }
  // The euro sign is not in code page 437, so there is no byte to find and the answer is -1.
  EXPECT_EQ(cp437_byte_for(U'\u20AC'), -1);
}

// --- Putting the terminal back ----------------------------------------------

std::string restore(const TerminalChanges& changes, bool interrupted) {
  // The buffer leaves ample room: the longest sequence expected below is 22 bytes.
  char out[64];
  return std::string(out,
                     restore_sequence(changes, interrupted, out, sizeof out));
}

// Even an interrupted run writes nothing if it never drew, so output that did not touch the screen
// gets no escape sequences added.
TEST(RestoreSequenceTest, NothingWhenNothingWasDrawn) {
  EXPECT_EQ(restore(TerminalChanges{}, false), "");
  EXPECT_EQ(restore(TerminalChanges{}, true), "");
}

TEST(RestoreSequenceTest, ResetsTheRegionBeforePlacingAndShowingTheCursor) {
  // The resting position counts from 0 and the terminal from 1, so row 5, column 0 becomes "6;1".
  const TerminalChanges changes{.drawn = true,
                                .colours_changed = false,
                                .region_set = true,
                                .resting_row = 5,
                                .resting_column = 0};
  // Resetting the scrolling region moves the cursor to the top left, so the placing has to come
  // after it or the resting position would be lost.
  EXPECT_EQ(restore(changes, false), "\x1b[r\x1b[6;1H\x1b[?25h");
}

TEST(RestoreSequenceTest, AfterASignalCancelsAnySequenceCutShort) {
  const TerminalChanges changes{.drawn = true,
                                .colours_changed = true,
                                .region_set = false,
                                .resting_row = 23,
                                .resting_column = 79};
  // 0x18 is the CAN control, which makes a terminal drop an escape sequence it has only half
  // received. It has to come first, or the start of the restore sequence would be taken as the
  // rest of the broken one.
  EXPECT_EQ(restore(changes, true), "\x18\x1b[0m\x1b[r\x1b[24;80H\x1b[?25h");
}

// Output cut short by a signal may have left colours or a region that the
// tracked state no longer shows: both are reset whatever it says.
TEST(RestoreSequenceTest, AfterASignalResetsColoursAndRegionAlways) {
  const TerminalChanges changes{.drawn = true,
                                .colours_changed = false,
                                .region_set = false,
                                .resting_row = 5,
                                .resting_column = 0};
  EXPECT_EQ(restore(changes, true), "\x18\x1b[0m\x1b[r\x1b[6;1H\x1b[?25h");
}

TEST(RestoreSequenceTest, ShowsTheCursorEvenWhenItWasNeverPlaced) {
  // The row and column keep their defaults here, which stand for a cursor that was never placed,
  // so no placing sequence is written.
  const TerminalChanges changes{.drawn = true};
  EXPECT_EQ(restore(changes, false), "\x1b[?25h");
}

// --- Writes of buffered output ---------------------------------------------

// A write that may wait at most a second (from a signal handler, or with the
// signals blocked) gives up a second after it began, also when a reader
// keeps taking a page now and then, each of which makes room again. Before,
// every such page started a new second, so that a trickling reader could
// hold the end of the run for as long as it liked.
TEST(WriteAllTest, ALimitedWaitEndsASecondAfterItBeganWhateverTheReaderDoes) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const int reader = ends[0];
  const int writer = ends[1];
  // The pipe is shrunk to about one page so that it is full almost at once. The writing end is
  // then made non-blocking, so a full pipe comes back as an error and the waiting is left to
  // write_all, whose limit is under test.
  ASSERT_GT(::fcntl(writer, F_SETPIPE_SZ, 4096), 0);
  ::fcntl(writer, F_SETFL, ::fcntl(writer, F_GETFL) | O_NONBLOCK);

  // 256 KB at a page every 200 ms would take the reader over 12 seconds.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child gives up its copy of the reading end and leaves through _exit, so that it runs none
  // of the exit handlers it inherited from the test program.
  if (child == 0) {
    ::close(reader);
    static const std::string bytes(256 * 1024, 'w');
    write_all(writer, bytes.data(), bytes.size(), RoomWait::kUpToASecond);
    ::_exit(0);
  }
  ::close(writer);

  using Clock = std::chrono::steady_clock;
  const auto began = Clock::now();
  int status = 0;
  bool ended = false;
  // Six seconds lie between the limit of one second and the 12.8 seconds that 64 pages at 200 ms
  // each would take. A child that ends within this loop therefore gave up and did not finish its
  // bytes.
  while (!ended && Clock::now() - began < std::chrono::seconds(6)) {
    char page[4096];
    struct pollfd ready = {reader, POLLIN, 0};
    // The poll does not wait, and the read follows only when there is something to take, so the
    // reader itself never blocks the loop.
    if (::poll(&ready, 1, 0) > 0) {
      static_cast<void>(::read(reader, page, sizeof page));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // With WNOHANG the call returns 0 while the child still runs and its pid once it has been
    // reaped.
    ended = ::waitpid(child, &status, WNOHANG) == child;
  }
  // A child that is still waiting is killed and reaped so that it does not outlive the test. One
  // that has ended was reaped in the loop, and its pid must not be signalled any more.
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::close(reader);
  EXPECT_TRUE(ended) << "the write still waited six seconds after it began";
}

}  // namespace
}  // namespace posix_port
