// The keyboard poll on the simulated PC: what each keystroke yields, which
// keys are swallowed, Ctrl-Break, typed-ahead order, the choice of BIOS
// functions, and redirected standard input.
#include "runtime/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/console.h"
#include "tests/named_cases.h"
#include "tests/sim/simulated_pc.h"
#include "tests/unit/screen_expectations.h"
#include "tests/unit/service_run.h"

namespace {

using named_cases::PrintTo;
using service_run::run_services;
using service_run::text_of;

// A model byte with which the status bit alone decides between the plain and the enhanced
// functions, as the cases of the EnhancedKeyboard test show.
constexpr uint8_t kEnhancedModel = 0xFC;
constexpr uint8_t kEnhancedKeyboardBit = pc::kEnhancedKeyboardBit;

// Sets both the model byte and the status, so the choice of functions does not rest on the
// defaults of the machine.
sim::Machine keyboard_machine(bool enhanced) {
  sim::Machine m;
  m.model_byte = kEnhancedModel;
  m.keyboard_status = enhanced ? kEnhancedKeyboardBit : 0x00;
  return m;
}

// The texts of `polls` calls of poll_key.
std::vector<std::string> poll(const sim::Machine& m, int polls,
                              sim::Result* result = nullptr) {
  // Filled from within the run, so the texts polled before an early end are kept. A run that ended
  // inside a poll would leave fewer than `polls` of them, and the tests that index the result
  // count on having them all.
  std::vector<std::string> texts;
  const sim::Result r = run_services(m, [&] {
    for (int i = 0; i < polls; ++i) {
      texts.push_back(text_of(runtime::poll_key()));
    }
  });
  if (result != nullptr) *result = r;
  return texts;
}

// An extended key is reported as two characters, a NUL and the scan code: F1, 0x3B, gives NUL and
// ';'. The string is put together from two parts because a C string would stop at the NUL.
std::string extended(uint8_t scan_code) {
  return std::string(1, '\0') + static_cast<char>(scan_code);
}

// ---------------------------------------------------------------------------
// One keystroke at a time
// ---------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  // Zero here marks an extended key, which is told by its scan code alone. The enhanced functions
  // also use 0xE0 and 0xF0 as such marks.
  uint8_t character;
  uint8_t scan_code;
  std::string plain;     // what the poll yields with the functions 01h/00h
  std::string enhanced;  // and with 11h/10h
};

class OneKeystroke : public testing::TestWithParam<KeyCase> {};

// The keystroke is taken in either case: a second poll finds nothing.
TEST_P(OneKeystroke, YieldsItsTextOrNothing) {
  const KeyCase& c = GetParam();
  for (const bool enhanced : {false, true}) {
    SCOPED_TRACE(enhanced ? "enhanced keyboard" : "plain keyboard");
    sim::Machine m = keyboard_machine(enhanced);
    m.typed_ahead.push_back(pc::Keystroke{c.character, c.scan_code});
    sim::Result r;
    // The second poll shows that the first has removed the keystroke from the buffer, also when it
    // was swallowed and the text is empty.
    const std::vector<std::string> texts = poll(m, 2, &r);
    EXPECT_EQ(texts[0], enhanced ? c.enhanced : c.plain);
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(r.keys_left, 0u);
    // Makes sure that the machine really took the way this round is meant to test. For most keys
    // both ways give the same text, so the text alone would not tell.
    EXPECT_EQ(r.used_enhanced_keyboard, enhanced);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_EQ(r.console_output, "");  // nothing is echoed
  }
}

// Each group of accepted scan codes is tested at its edges and just outside: 0x1E and 0x26 yield a
// text, 0x1D and 0x27 do not. A key marked 0xE0 yields that character with the plain functions;
// with the enhanced ones its scan code decides, so 0x48 is the up arrow and 0x8D is swallowed. The
// character 0xFD is swallowed either way, while 0xFE and 0xFF are ordinary characters.
INSTANTIATE_TEST_SUITE_P(
    Keys, OneKeystroke,
    testing::Values(
        // Character keys.
        KeyCase{"enter", 13, 0x1C, "\r", "\r"},
        KeyCase{"space", ' ', 0x39, " ", " "},
        KeyCase{"ctrl_c", 3, 0x2E, "\x03", "\x03"},
        KeyCase{"esc", 27, 0x01, "\x1B", "\x1B"},
        KeyCase{"backspace", 8, 0x0E, "\x08", "\x08"},
        KeyCase{"tab", 9, 0x0F, "\t", "\t"},
        KeyCase{"letter", 'x', 0x2D, "x", "x"},
        KeyCase{"alt_255_on_keypad", 0xFF, 0x00, "\xFF", "\xFF"},
        KeyCase{"alt_254_on_keypad", 0xFE, 0x00, "\xFE", "\xFE"},
        // Accepted extended keys, one of each group and their edges.
        KeyCase{"ctrl_2", 0, 0x03, extended(0x03), extended(0x03)},
        KeyCase{"shift_tab", 0, 0x0F, extended(0x0F), extended(0x0F)},
        KeyCase{"alt_q", 0, 0x10, extended(0x10), extended(0x10)},
        KeyCase{"alt_p", 0, 0x19, extended(0x19), extended(0x19)},
        KeyCase{"alt_a", 0, 0x1E, extended(0x1E), extended(0x1E)},
        KeyCase{"alt_l", 0, 0x26, extended(0x26), extended(0x26)},
        KeyCase{"alt_z", 0, 0x2C, extended(0x2C), extended(0x2C)},
        KeyCase{"alt_x", 0, 0x2D, extended(0x2D), extended(0x2D)},
        KeyCase{"alt_m", 0, 0x32, extended(0x32), extended(0x32)},
        KeyCase{"f1", 0, 0x3B, extended(0x3B), extended(0x3B)},
        KeyCase{"f10", 0, 0x44, extended(0x44), extended(0x44)},
        KeyCase{"home", 0, 0x47, extended(0x47), extended(0x47)},
        KeyCase{"up", 0, 0x48, extended(0x48), extended(0x48)},
        KeyCase{"pgup", 0, 0x49, extended(0x49), extended(0x49)},
        KeyCase{"left", 0, 0x4B, extended(0x4B), extended(0x4B)},
        KeyCase{"right", 0, 0x4D, extended(0x4D), extended(0x4D)},
        KeyCase{"end", 0, 0x4F, extended(0x4F), extended(0x4F)},
        KeyCase{"del", 0, 0x53, extended(0x53), extended(0x53)},
        KeyCase{"shift_f1", 0, 0x54, extended(0x54), extended(0x54)},
        KeyCase{"ctrl_f1", 0, 0x5E, extended(0x5E), extended(0x5E)},
        KeyCase{"alt_f10", 0, 0x71, extended(0x71), extended(0x71)},
        KeyCase{"ctrl_prtsc", 0, 0x72, extended(0x72), extended(0x72)},
        KeyCase{"ctrl_home", 0, 0x77, extended(0x77), extended(0x77)},
        KeyCase{"alt_1", 0, 0x78, extended(0x78), extended(0x78)},
        KeyCase{"alt_equals", 0, 0x83, extended(0x83), extended(0x83)},
        KeyCase{"ctrl_pgup", 0, 0x84, extended(0x84), extended(0x84)},
        KeyCase{"f11", 0, 0x85, extended(0x85), extended(0x85)},
        KeyCase{"f12", 0, 0x86, extended(0x86), extended(0x86)},
        KeyCase{"alt_f12", 0, 0x8C, extended(0x8C), extended(0x8C)},
        // The separate cursor block of an enhanced keyboard.
        KeyCase{"block_up", 0xE0, 0x48, "\xE0", extended(0x48)},
        KeyCase{"block_del", 0xE0, 0x53, "\xE0", extended(0x53)},
        KeyCase{"f0_marked_f1", 0xF0, 0x3B, "\xF0", extended(0x3B)},
        // Swallowed keys, among them the neighbours of every group of
        // accepted scan codes.
        KeyCase{"alt_esc", 0, 0x01, "", ""},
        KeyCase{"scan_02", 0, 0x02, "", ""},
        KeyCase{"scan_04", 0, 0x04, "", ""},
        KeyCase{"alt_backspace", 0, 0x0E, "", ""},
        KeyCase{"alt_bracket", 0, 0x1A, "", ""},
        KeyCase{"alt_enter", 0, 0x1C, "", ""},
        KeyCase{"scan_1d", 0, 0x1D, "", ""},
        KeyCase{"alt_semicolon", 0, 0x27, "", ""},
        KeyCase{"alt_backslash", 0, 0x2B, "", ""},
        KeyCase{"alt_comma", 0, 0x33, "", ""},
        KeyCase{"alt_keypad_star", 0, 0x37, "", ""},
        KeyCase{"scan_3a", 0, 0x3A, "", ""},
        KeyCase{"scan_45", 0, 0x45, "", ""},
        KeyCase{"scan_46", 0, 0x46, "", ""},
        KeyCase{"alt_keypad_minus", 0, 0x4A, "", ""},
        KeyCase{"keypad_centre", 0, 0x4C, "", ""},
        KeyCase{"alt_keypad_plus", 0, 0x4E, "", ""},
        KeyCase{"ctrl_up", 0, 0x8D, "", ""},
        KeyCase{"alt_tab", 0, 0xA5, "", ""},
        KeyCase{"scan_ff", 0, 0xFF, "", ""},
        KeyCase{"block_ctrl_up", 0xE0, 0x8D, "\xE0", ""},
        KeyCase{"block_alt_enter", 0xE0, 0x1C, "\xE0", ""},
        KeyCase{"alt_224_on_keypad", 0xE0, 0x00, "\xE0", ""},
        KeyCase{"alt_240_on_keypad", 0xF0, 0x00, "\xF0", ""},
        KeyCase{"alt_253_on_keypad", 0xFD, 0x00, "", ""},
        KeyCase{"fd_with_a_scan_code", 0xFD, 0x48, "", ""}),
    named_cases::by_name);

// ---------------------------------------------------------------------------
// Ctrl-Break and the order of typed-ahead keys
// ---------------------------------------------------------------------------

TEST(CtrlBreak, IsTakenAndTheNextKeyReturnedInTheSameCall) {
  sim::Machine m = keyboard_machine(true);
  // An entry of two zeros is Ctrl-Break. The first poll passes two of them and returns 'a', the
  // second takes the last one and finds nothing behind it, and the third finds the buffer empty.
  m.typed_ahead = {{0, 0}, {0, 0}, {'a', 0x1E}, {0, 0}};
  sim::Result r;
  EXPECT_EQ(poll(m, 3, &r), (std::vector<std::string>{"a", "", ""}));
  EXPECT_EQ(r.keys_left, 0u);
}

TEST(CtrlBreak, AloneYieldsNothing) {
  for (const bool enhanced : {false, true}) {
    sim::Machine m = keyboard_machine(enhanced);
    // Taken from the buffer although there is no key to return after it, so it cannot turn up
    // again in a later poll.
    m.typed_ahead = {{0, 0}};
    sim::Result r;
    EXPECT_EQ(poll(m, 1, &r), std::vector<std::string>{""});
    EXPECT_EQ(r.keys_left, 0u);
  }
}

TEST(TypedAhead, KeysComeOutInOrderOnePerCall) {
  sim::Machine m = keyboard_machine(true);
  // The third entry, Alt-Enter, is swallowed, and unlike Ctrl-Break it uses up its call: the third
  // text is empty, and Enter comes only with the fourth.
  m.typed_ahead = {{'a', 0x1E}, {0, 0x3B}, {0, 0x1C}, {'\r', 0x1C}};
  // Reaches the buffer after the typed keys have been taken, so the fifth poll returns it and the
  // sixth finds nothing.
  m.pressed_later = {{'z', 0x2C}};
  sim::Result r;
  EXPECT_EQ(poll(m, 6, &r),
            (std::vector<std::string>{"a", extended(0x3B), "", "\r", "z", ""}));
  EXPECT_EQ(r.keys_left, 0u);
}

TEST(TypedAhead, NoKeyMeansEveryCallIsEmpty) {
  sim::Result r;
  EXPECT_EQ(poll(keyboard_machine(true), 3, &r),
            (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(r.exit_code, 0);
}

// ---------------------------------------------------------------------------
// Texts made by the poll
// ---------------------------------------------------------------------------

// Holds every temporary text there may be, then polls.
sim::Result poll_with_all_temporaries_taken(const sim::Machine& m,
                                            std::string& text) {
  return run_services(m, [&text] {
    std::vector<runtime::Temporary> held;
    held.reserve(runtime::kMaxTemporaries);
    // Goes by the count of live temporaries and not by a fixed number of rounds, so any that were
    // live already are included. `held` keeps them alive until the poll below is done.
    while (runtime::live_temporaries() < runtime::kMaxTemporaries) {
      held.push_back(runtime::Temporary::make(1));
    }
    // Assigned only when the poll returns. If it ends the run, the caller's text keeps its earlier
    // value.
    text = text_of(runtime::poll_key());
  });
}

TEST(PollTexts, NothingToReportMakesNoText) {
  sim::Machine m = keyboard_machine(true);
  // The one poll takes Ctrl-Break, goes on to Alt-Enter and swallows it. Its empty result must
  // need no temporary, since none is to be had.
  m.typed_ahead = {{0, 0}, {0, 0x1C}, {0xFD, 0}};
  // Sends a message, if there is one, to `stdout_bytes`, where the test can read it.
  m.stdout_device = sim::kDiskFile;
  // A value that no poll yields here, so an empty text afterwards proves that the poll has
  // returned.
  std::string text = "unset";
  const sim::Result r = poll_with_all_temporaries_taken(m, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(r.stdout_bytes, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(PollTexts, KeyWithNoTemporaryLeftIsStringFormulaTooComplex) {
  sim::Machine m = keyboard_machine(true);
  m.typed_ahead = {{'a', 0x1E}};
  m.stdout_device = sim::kDiskFile;
  std::string text = "unset";
  const sim::Result r = poll_with_all_temporaries_taken(m, text);
  // The error ended the run inside the poll, before the assignment.
  EXPECT_EQ(text, "unset");
  EXPECT_EQ(service_run::reported_message(r), "String formula too complex")
      << r.stdout_bytes;
  // A run that ends with this error still has the exit code 0, so the message is the only sign of
  // it.
  EXPECT_EQ(r.exit_code, 0);
}

// ---------------------------------------------------------------------------
// Choice of the BIOS keyboard functions
// ---------------------------------------------------------------------------

struct ModelCase {
  uint8_t model_byte;
  uint8_t keyboard_status;
  bool enhanced;
};

// Of the status only the bit 0x10 counts: 0xEF has every other bit set and still means plain. The
// models 0xFD and 0xFF get the plain functions even with the bit set.
TEST(EnhancedKeyboard, FollowsModelByteAndStatusBit) {
  for (const ModelCase& c :
       {ModelCase{0xFC, 0x10, true}, ModelCase{0xFC, 0x00, false},
        ModelCase{0xFC, 0xEF, false}, ModelCase{0xFC, 0x11, true},
        ModelCase{0xFB, 0x10, true}, ModelCase{0xF8, 0x10, true},
        ModelCase{0x00, 0x10, true}, ModelCase{0xFE, 0x10, true},
        ModelCase{0xFE, 0x00, false}, ModelCase{0xFD, 0x10, false},
        ModelCase{0xFF, 0x10, false}, ModelCase{0xFF, 0xFF, false}}) {
    SCOPED_TRACE(testing::Message() << "model " << std::hex << int{c.model_byte}
                                    << " status " << int{c.keyboard_status});
    sim::Machine m;
    m.model_byte = c.model_byte;
    m.keyboard_status = c.keyboard_status;
    // The up arrow of the separate cursor block, a key whose text differs between the two sets of
    // functions: NUL and 0x48 with the enhanced ones, 0xE0 with the plain ones.
    m.typed_ahead = {{0xE0, 0x48}};
    std::string text;
    const sim::Result r =
        run_services(m, [&] { text = text_of(runtime::poll_key()); });
    EXPECT_EQ(r.used_enhanced_keyboard, c.enhanced);
    EXPECT_EQ(text, c.enhanced ? extended(0x48) : "\xE0");
  }
}

// ---------------------------------------------------------------------------
// Redirected standard input
// ---------------------------------------------------------------------------

TEST(RedirectedInput, OneBytePerCallThenTheRunEnds) {
  sim::Machine m;
  m.stdin_device = sim::kDiskFile;
  m.stdin_bytes = "x\r\n";
  m.typed_ahead = {{'k', 0x25}};  // never looked at
  std::vector<std::string> texts;
  // Stays false if the run ends within the fourth poll, so that nothing after the loop is carried
  // out.
  bool returned_at_end = false;
  const sim::Result r = run_services(m, [&] {
    // The clear hides the cursor, so the check of its shape below shows that the end of input has
    // restored it.
    runtime::clear_screen();
    for (int i = 0; i < 4; ++i) texts.push_back(text_of(runtime::poll_key()));
    returned_at_end = true;
  });
  // Three texts from four polls: the carriage return and the line feed come one by one, and the
  // last poll does not return an empty text but ends the run.
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "\r", "\n"}));
  EXPECT_FALSE(returned_at_end);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stdout_bytes, "");
  EXPECT_EQ(r.console_output, "");
  unit::expect_screen(r, {});
  EXPECT_EQ(r.keys_left, 1u);
  EXPECT_EQ(r.stdin_bytes_left, 0u);
  // The end of input ends the run as a normal end does.
  EXPECT_EQ(r.cursor_shape, 0x0607);
  EXPECT_FALSE(r.critical_handler_installed);
}

TEST(RedirectedInput, EveryByteValueIsOneCharacter) {
  sim::Machine m;
  m.stdin_device = sim::kDiskFile;
  // The length is given because the first byte is a NUL. From the keyboard 0xE0 could mark an
  // extended key and 0xFD would be swallowed; from a file each byte is passed on as it is.
  m.stdin_bytes = std::string("\0\xE0\xFD\x03", 4);
  std::vector<std::string> texts;
  run_services(m, [&] {
    // Exactly as many polls as there are bytes; a fifth would end the run.
    for (int i = 0; i < 4; ++i) texts.push_back(text_of(runtime::poll_key()));
  });
  EXPECT_EQ(texts, (std::vector<std::string>{std::string(1, '\0'), "\xE0",
                                             "\xFD", "\x03"}));
}

TEST(RedirectedInput, FromNulOrSerialTheFirstPollEndsTheRun) {
  // Neither device has a byte to give, and the poll neither waits for one nor turns to the
  // keyboard, so 'k' is still there at the end.
  for (const uint16_t device : {sim::kNulDevice, sim::kSerialDevice}) {
    sim::Machine m;
    m.stdin_device = device;
    m.typed_ahead = {{'k', 0x25}};
    bool returned = false;
    const sim::Result r = run_services(m, [&] {
      (void)runtime::poll_key();
      returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_EQ(r.keys_left, 1u);
  }
}

}  // namespace
