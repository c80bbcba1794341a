// The terminal's key sequences and the BIOS keystrokes they stand for.
#include "platform/posix/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/named_cases.h"

namespace posix_port {
namespace {

using named_cases::PrintTo;

struct KeyCase {
  const char* name;
  std::string bytes;
  bool more_may_follow;
  uint8_t character;
  uint8_t scan_code;
  size_t consumed;
};

constexpr uint8_t kUnknown = kUnknownScanCode;

const KeyCase kKeyCases[] = {
    // Character keys: the character and its key's scan code.
    {"letter", "a", false, 'a', 0x1E, 1},
    {"capital", "Q", false, 'Q', 0x10, 1},
    {"digit", "1", false, '1', 0x02, 1},
    {"shifted_digit", "@", false, '@', 0x03, 1},
    {"space", " ", false, ' ', 0x39, 1},
    {"enter", "\r", false, 0x0D, 0x1C, 1},
    {"tab", "\t", false, 0x09, 0x0F, 1},
    {"backspace_as_delete", "\x7f", false, 0x08, 0x0E, 1},
    {"ctrl_c", "\x03", false, 0x03, 0x2E, 1},
    {"ctrl_z", "\x1a", false, 0x1A, 0x2C, 1},
    {"ctrl_2_zero", std::string(1, '\0'), false, 0x00, 0x03, 1},
    {"first_of_two", "ab", true, 'a', 0x1E, 1},
    // Esc alone, and the wait for what may follow it.
    {"lone_escape", "\x1b", false, 0x1B, 0x01, 1},
    {"escape_still_arriving", "\x1b", true, 0, 0, 0},
    {"two_escapes", "\x1b\x1b", false, 0x1B, 0x01, 1},
    // Cursor and editing keys, CSI and SS3 forms.
    {"up", "\x1b[A", false, 0, 0x48, 3},
    {"up_application_mode", "\x1bOA", false, 0, 0x48, 3},
    {"down", "\x1b[B", false, 0, 0x50, 3},
    {"right", "\x1b[C", false, 0, 0x4D, 3},
    {"left", "\x1b[D", false, 0, 0x4B, 3},
    {"home", "\x1b[H", false, 0, 0x47, 3},
    {"end", "\x1b[F", false, 0, 0x4F, 3},
    {"home_vt220", "\x1b[1~", false, 0, 0x47, 4},
    {"end_vt220", "\x1b[4~", false, 0, 0x4F, 4},
    {"insert", "\x1b[2~", false, 0, 0x52, 4},
    {"delete", "\x1b[3~", false, 0, 0x53, 4},
    {"page_up", "\x1b[5~", false, 0, 0x49, 4},
    {"page_down", "\x1b[6~", false, 0, 0x51, 4},
    {"sequence_then_more", "\x1b[Ax", true, 0, 0x48, 3},
    // Modifiers: ;2 Shift, ;3 Alt, ;5 Ctrl.
    {"shift_up", "\x1b[1;2A", false, 0, 0x48, 6},
    {"ctrl_up", "\x1b[1;5A", false, 0, 0x8D, 6},
    {"alt_up", "\x1b[1;3A", false, 0, 0x98, 6},
    {"ctrl_left", "\x1b[1;5D", false, 0, 0x73, 6},
    {"ctrl_page_up", "\x1b[5;5~", false, 0, 0x84, 6},
    {"ctrl_alt_delete_takes_alt", "\x1b[3;7~", false, 0, 0xA3, 6},
    {"alt_up_escape_prefix", "\x1b\x1b[A", false, 0, 0x98, 4},
    {"shift_tab", "\x1b[Z", false, 0, 0x0F, 3},
    // Function keys in the forms xterm, VT220 and the Linux console use.
    {"f1_ss3", "\x1bOP", false, 0, 0x3B, 3},
    {"f4_ss3", "\x1bOS", false, 0, 0x3E, 3},
    {"f1_vt220", "\x1b[11~", false, 0, 0x3B, 5},
    {"f1_linux_console", "\x1b[[A", false, 0, 0x3B, 4},
    {"f5_linux_console", "\x1b[[E", false, 0, 0x3F, 4},
    {"f5", "\x1b[15~", false, 0, 0x3F, 5},
    {"f6", "\x1b[17~", false, 0, 0x40, 5},
    {"f10", "\x1b[21~", false, 0, 0x44, 5},
    {"f11", "\x1b[23~", false, 0, 0x85, 5},
    {"f12", "\x1b[24~", false, 0, 0x86, 5},
    {"shift_f1", "\x1b[1;2P", false, 0, 0x54, 6},
    {"shift_f1_ss3_modifier", "\x1bO2P", false, 0, 0x54, 4},
    {"ctrl_f5", "\x1b[15;5~", false, 0, 0x62, 7},
    {"alt_f10", "\x1b[21;3~", false, 0, 0x71, 7},
    {"shift_f11", "\x1b[23;2~", false, 0, 0x87, 7},
    {"ctrl_f12", "\x1b[24;5~", false, 0, 0x8A, 7},
    {"alt_f12", "\x1b[24;3~", false, 0, 0x8C, 7},
    // Alt with a character key, sent as ESC and the character.
    {"alt_x", "\x1bx", false, 0, 0x2D, 2},
    {"alt_shift_x", "\x1bX", false, 0, 0x2D, 2},
    {"alt_1",
     "\x1b"
     "1",
     false, 0, 0x78, 2},
    {"alt_0",
     "\x1b"
     "0",
     false, 0, 0x81, 2},
    {"alt_equals", "\x1b=", false, 0, 0x83, 2},
    {"alt_enter", "\x1b\r", false, 0, 0x1C, 2},
    {"alt_backspace", "\x1b\x7f", false, 0, 0x0E, 2},
    {"alt_left_bracket_alone", "\x1b[", false, 0, 0x1A, 2},
    {"alt_o_alone", "\x1bO", false, 0, 0x18, 2},
    // Character codes with modifiers (modifyOtherKeys, CSI u).
    {"ctrl_a_modify_other_keys", "\x1b[27;5;97~", false, 0x01, 0x1E, 10},
    {"alt_a_csi_u", "\x1b[97;3u", false, 0, 0x1E, 7},
    {"keypad_enter", "\x1bOM", false, 0x0D, 0x1C, 3},
    // Sequences cut short: wait while more may come, then swallow them.
    {"csi_still_arriving", "\x1b[1;", true, 0, 0, 0},
    {"csi_cut_short", "\x1b[1;", false, 0, kUnknown, 4},
    {"ss3_still_arriving", "\x1bO", true, 0, 0, 0},
    // Sequences that are no key: consumed whole and swallowed.
    {"unknown_tilde_number", "\x1b[99~", false, 0, kUnknown, 5},
    {"bracketed_paste_start", "\x1b[200~", false, 0, kUnknown, 6},
    {"device_attributes_reply", "\x1b[?1;2c", false, 0, kUnknown, 7},
    {"unknown_ss3", "\x1bOz", false, 0, kUnknown, 3},
    {"ctrl_alt_letter", "\x1b\x01", false, 0, kUnknown, 2},
    {"sequence_broken_by_control", "\x1b[1\x01", false, 0, kUnknown, 3},
    // Cut short by a byte that cannot end them: swallowed at once, up to it.
    {"ss3_broken_by_enter", "\x1bO\r", true, 0, kUnknown, 2},
    {"ss3_modifier_broken_by_enter", "\x1bO5\r", true, 0, kUnknown, 3},
    {"linux_console_broken_by_enter", "\x1b[[\r", true, 0, kUnknown, 3},
    // Characters typed on a UTF-8 terminal: the PC character with the glyph.
    {"utf8_e_acute", "\xc3\xa9", false, 0x82, 0x00, 2},
    {"utf8_box_corner", "\xe2\x95\x94", false, 0xC9, 0x00, 3},
    {"utf8_still_arriving", "\xc3", true, 0, 0, 0},
    {"utf8_without_pc_glyph", "\xe2\x82\xac", false, 0, kUnknown, 3},
    {"byte_not_utf8", "\xfd", false, 0xFD, 0x00, 1},
    {"alt_with_utf8", "\x1b\xc3\xa9", false, 0, kUnknown, 3},
};

class KeyDecoderTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTest, GivesTheBiosKeystroke) {
  const KeyCase& key_case = GetParam();
  const auto* bytes = reinterpret_cast<const uint8_t*>(key_case.bytes.data());
  const DecodedKey decoded =
      decode_key(bytes, key_case.bytes.size(), key_case.more_may_follow);
  const bool expect_complete = key_case.consumed != 0;
  ASSERT_EQ(decoded.complete, expect_complete);
  if (!expect_complete) return;
  EXPECT_EQ(decoded.key.character, key_case.character);
  EXPECT_EQ(decoded.key.scan_code, key_case.scan_code);
  EXPECT_EQ(decoded.consumed, key_case.consumed);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTest, testing::ValuesIn(kKeyCases),
                         named_cases::by_name);

// Several keys arriving at once, decoded as the keyboard does: at once while
// more may follow, then, once nothing more has come, whatever is left. An
// ESC always starts a key of its own, so a sequence cut short by the next
// key's ESC ends before it; a UTF-8 lead byte takes only continuation bytes.
struct KeysCase {
  const char* name;
  std::string bytes;
  std::vector<pc::Keystroke> keys;
};

constexpr pc::Keystroke kEscKey = {0x1B, 0x01};
constexpr pc::Keystroke kUpKey = {0, 0x48};
constexpr pc::Keystroke kEnterKey = {0x0D, 0x1C};
constexpr pc::Keystroke kSwallowed = {0, kUnknown};

const KeysCase kKeysCases[] = {
    {"alt_o_then_escape", "\x1bO\x1b", {{0, 0x18}, kEscKey}},
    {"alt_o_then_up", "\x1bO\x1b[A", {{0, 0x18}, kUpKey}},
    {"ss3_modifier_cut_short_then_up", "\x1bO5\x1b[A", {kSwallowed, kUpKey}},
    {"ss3_then_escape", "\x1bOP\x1b", {{0, 0x3B}, kEscKey}},
    {"linux_console_cut_short_then_up", "\x1b[[\x1b[A", {kSwallowed, kUpKey}},
    {"csi_cut_short_then_up", "\x1b[1\x1b[A", {kSwallowed, kUpKey}},
    {"alt_left_bracket_then_escape", "\x1b[\x1b", {{0, 0x1A}, kEscKey}},
    {"alt_prefix_cut_short_then_escape",
     "\x1b\x1bO\x1b",
     {kSwallowed, kEscKey}},
    {"escape_then_alt_up", "\x1b\x1b\x1b[A", {kEscKey, {0, 0x98}}},
    {"alt_utf8_lead_then_up", "\x1b\xc3\x1b[A", {kSwallowed, kUpKey}},
    {"alt_utf8_lead_then_letter",
     "\x1b\xc3"
     "a",
     {kSwallowed, {'a', 0x1E}}},
    {"alt_utf8_lead_cut_short_then_letter",
     "\x1b\xe2\x95"
     "a",
     {kSwallowed, {'a', 0x1E}}},
    {"utf8_lead_then_up", "\xc3\x1b[A", {kSwallowed, kUpKey}},
    {"utf8_lead_then_letter",
     "\xe2"
     "a",
     {kSwallowed, {'a', 0x1E}}},
    {"utf8_lead_cut_short_then_escape", "\xe2\x95\x1b", {kSwallowed, kEscKey}},
    // A byte that cannot end a sequence is the next key: the sequence before
    // it is swallowed, in every form.
    {"csi_introducer_then_enter", "\x1b[\r", {kSwallowed, kEnterKey}},
    {"ss3_introducer_then_enter", "\x1bO\r", {kSwallowed, kEnterKey}},
    {"ss3_modifier_then_enter", "\x1bO5\r", {kSwallowed, kEnterKey}},
    {"linux_console_then_enter", "\x1b[[\r", {kSwallowed, kEnterKey}},
    {"ss3_introducer_then_utf8", "\x1bO\xc3\xa9", {kSwallowed, {0x82, 0}}},
    {"ss3_introducer_then_delete", "\x1bO\x7f", {kSwallowed, {0x08, 0x0E}}},
    {"alt_prefix_ss3_then_enter", "\x1b\x1bO\r", {kSwallowed, kEnterKey}},
    {"alt_prefix_linux_console_then_enter",
     "\x1b\x1b[[\r",
     {kSwallowed, kEnterKey}},
};

class KeysArrivingAtOnceTest : public testing::TestWithParam<KeysCase> {};

TEST_P(KeysArrivingAtOnceTest, GiveEachKeyInTurn) {
  const KeysCase& keys_case = GetParam();
  const auto* bytes = reinterpret_cast<const uint8_t*>(keys_case.bytes.data());
  const size_t length = keys_case.bytes.size();
  std::vector<pc::Keystroke> keys;
  size_t at = 0;
  bool more_may_follow = true;
  while (at < length) {
    const DecodedKey decoded =
        decode_key(bytes + at, length - at, more_may_follow);
    if (!decoded.complete) {
      ASSERT_TRUE(more_may_follow) << "incomplete with nothing more to come";
      more_may_follow = false;
      continue;
    }
    ASSERT_GT(decoded.consumed, 0u);
    ASSERT_LE(decoded.consumed, length - at);
    keys.push_back(decoded.key);
    at += decoded.consumed;
  }
  ASSERT_EQ(keys.size(), keys_case.keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].character, keys_case.keys[i].character) << "key " << i;
    EXPECT_EQ(keys[i].scan_code, keys_case.keys[i].scan_code) << "key " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeysArrivingAtOnceTest,
                         testing::ValuesIn(kKeysCases), named_cases::by_name);

// On a terminal whose character set is not UTF-8, a byte from 80h up is one
// character key of its own.
TEST(KeyDecoderTest, HighByteOnANonUtf8TerminalIsOneCharacter) {
  const uint8_t e_acute = 0xE9;  // Latin-1
  const DecodedKey decoded = decode_key(&e_acute, 1, true, false);
  ASSERT_TRUE(decoded.complete);
  EXPECT_EQ(decoded.key.character, 0xE9);
  EXPECT_EQ(decoded.key.scan_code, 0x00);
  EXPECT_EQ(decoded.consumed, 1u);
}

// A sequence of any length is swallowed whole, up to its final byte, so
// that none of its bytes comes out as a key of its own; while it is still
// arriving, nothing is decoded.
TEST(KeyDecoderTest, OverLongSequenceIsSwallowedWholeWhereverItIsCut) {
  std::string sequence = "\x1b[1";
  while (sequence.size() < 100) sequence += ";1";
  sequence += "A";
  const auto* bytes = reinterpret_cast<const uint8_t*>(sequence.data());
  for (size_t arrived = 1; arrived < sequence.size(); ++arrived) {
    EXPECT_FALSE(decode_key(bytes, arrived, true).complete) << arrived;
  }
  for (const std::string& then : {std::string(), std::string("x")}) {
    const std::string input = sequence + then;
    const DecodedKey decoded =
        decode_key(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                   !then.empty());
    ASSERT_TRUE(decoded.complete);
    EXPECT_EQ(decoded.key.character, 0);
    EXPECT_EQ(decoded.key.scan_code, kUnknownScanCode);
    EXPECT_EQ(decoded.consumed, sequence.size());
  }
}

// On a terminal that is not UTF-8, ESC and a byte from 80h up is Alt with
// that one byte, which no PC key gives: swallowed, and what follows is a key
// of its own.
TEST(KeyDecoderTest, AltWithAHighByteOnANonUtf8TerminalIsTwoBytes) {
  const uint8_t input[] = {0x1B, 0xE9, 'a'};
  for (const bool more_may_follow : {true, false}) {
    const DecodedKey alt = decode_key(input, 3, more_may_follow, false);
    ASSERT_TRUE(alt.complete);
    EXPECT_EQ(alt.key.scan_code, kUnknownScanCode);
    EXPECT_EQ(alt.consumed, 2u);
    const DecodedKey next = decode_key(input + 2, 1, more_may_follow, false);
    ASSERT_TRUE(next.complete);
    EXPECT_EQ(next.key.character, 'a');
  }
  const DecodedKey alone = decode_key(input, 2, true, false);
  ASSERT_TRUE(alone.complete) << "a lone high byte needs no more bytes";
  EXPECT_EQ(alone.consumed, 2u);
}

// An unknown sequence must never look like Ctrl-Break (00h/00h), which the
// keyboard poll treats differently from an unlisted key.
TEST(KeyDecoderTest, NoByteAloneDecodesToCtrlBreak) {
  for (int byte = 0; byte < 256; ++byte) {
    const uint8_t input = static_cast<uint8_t>(byte);
    const DecodedKey decoded = decode_key(&input, 1, false);
    ASSERT_TRUE(decoded.complete) << byte;
    EXPECT_EQ(decoded.consumed, 1u) << byte;
    EXPECT_FALSE(decoded.key.character == 0 && decoded.key.scan_code == 0)
        << byte;
  }
}

}  // namespace
}  // namespace posix_port
