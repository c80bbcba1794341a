#include "platform/posix/key_decoder.h"

#include <array>

#include "platform/posix/cp437_glyphs.h"

namespace posix_port {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kDelete = 0x7F;  // what terminals send for Backspace
// No key's sequence is longer; a longer one is swallowed whole.
constexpr size_t kLongestSequence = 32;

// The keys of a US keyboard that type printable ASCII, row by row: the
// scan code of the first character in each row, the rest following on.
struct KeyRow {
  const char* characters;
  uint8_t first_scan_code;
};
constexpr KeyRow kKeyRows[] = {
    {"1234567890-=", 0x02},
    {"!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", 0x10},
    {"QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", 0x1E},
    {"ASDFGHJKL:\"~", 0x1E},
    {"zxcvbnm,./", 0x2C},
    {"ZXCVBNM<>?", 0x2C},
    {"\\", 0x2B},
    {"|", 0x2B},
    {" ", 0x39},
};

// Control codes typed with Ctrl (or a key of their own) and their keys.
struct ControlKey {
  uint8_t character;
  uint8_t scan_code;
};
constexpr ControlKey kControlKeys[] = {
    {0x00, 0x03},  // Ctrl-2
    {0x08, 0x0E},  // Backspace
    {0x09, 0x0F},  // Tab
    {0x0A, 0x1C},  // Ctrl-Enter
    {0x0D, 0x1C},  // Enter
    {0x1B, 0x01},  // Esc
    {0x1C, 0x2B},  // Ctrl-Backslash
    {0x1D, 0x1B},  // Ctrl-]
    {0x1E, 0x07},  // Ctrl-6
    {0x1F, 0x0C},  // Ctrl-Minus
};

constexpr std::array<uint8_t, 128> make_ascii_scan_codes() {
  std::array<uint8_t, 128> scan{};
  for (const KeyRow& row : kKeyRows) {
    for (int i = 0; row.characters[i] != '\0'; ++i) {
      scan[static_cast<uint8_t>(row.characters[i])] =
          static_cast<uint8_t>(row.first_scan_code + i);
    }
  }
  for (uint8_t letter = 1; letter <= 26; ++letter) {
    scan[letter] = scan['a' + letter - 1];
  }
  for (const ControlKey& key : kControlKeys) {
    scan[key.character] = key.scan_code;
  }
  scan[kDelete] = 0x0E;
  return scan;
}
constexpr std::array<uint8_t, 128> kAsciiScanCodes = make_ascii_scan_codes();

// Function, cursor and editing keys: their scan codes alone and with Shift,
// Ctrl and Alt, as the enhanced BIOS gives them.
struct NamedKey {
  uint8_t normal, shift, ctrl, alt;
};
enum Named : uint8_t {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kHome,
  kUp,
  kPgUp,
  kLeft,
  kRight,
  kEnd,
  kDown,
  kPgDn,
  kIns,
  kDel,
  kCentre,
};
constexpr NamedKey kNamedKeys[] = {
    {0x3B, 0x54, 0x5E, 0x68},              // F1
    {0x3C, 0x55, 0x5F, 0x69},              // F2
    {0x3D, 0x56, 0x60, 0x6A},              // F3
    {0x3E, 0x57, 0x61, 0x6B},              // F4
    {0x3F, 0x58, 0x62, 0x6C},              // F5
    {0x40, 0x59, 0x63, 0x6D},              // F6
    {0x41, 0x5A, 0x64, 0x6E},              // F7
    {0x42, 0x5B, 0x65, 0x6F},              // F8
    {0x43, 0x5C, 0x66, 0x70},              // F9
    {0x44, 0x5D, 0x67, 0x71},              // F10
    {0x85, 0x87, 0x89, 0x8B},              // F11
    {0x86, 0x88, 0x8A, 0x8C},              // F12
    {0x47, 0x47, 0x77, 0x97},              // Home
    {0x48, 0x48, 0x8D, 0x98},              // Up
    {0x49, 0x49, 0x84, 0x99},              // PgUp
    {0x4B, 0x4B, 0x73, 0x9B},              // Left
    {0x4D, 0x4D, 0x74, 0x9D},              // Right
    {0x4F, 0x4F, 0x75, 0x9F},              // End
    {0x50, 0x50, 0x91, 0xA0},              // Down
    {0x51, 0x51, 0x76, 0xA1},              // PgDn
    {0x52, 0x52, 0x92, 0xA2},              // Ins
    {0x53, 0x53, 0x93, 0xA3},              // Del
    {0x4C, 0x4C, 0x8F, kUnknownScanCode},  // keypad centre
};

// Final bytes of CSI and SS3 sequences that name a key by themselves.
struct FinalByteKey {
  uint8_t final_byte;
  Named key;
};
constexpr FinalByteKey kFinalByteKeys[] = {
    {'A', kUp},   {'B', kDown}, {'C', kRight},  {'D', kLeft},
    {'H', kHome}, {'F', kEnd},  {'E', kCentre}, {'P', kF1},
    {'Q', kF2},   {'R', kF3},   {'S', kF4},
};

// The numbers of CSI n ~ sequences (xterm, VT220, rxvt).
struct TildeKey {
  uint8_t number;
  Named key;
};
constexpr TildeKey kTildeKeys[] = {
    {1, kHome}, {2, kIns},  {3, kDel},  {4, kEnd},  {5, kPgUp},
    {6, kPgDn}, {7, kHome}, {8, kEnd},  {11, kF1},  {12, kF2},
    {13, kF3},  {14, kF4},  {15, kF5},  {17, kF6},  {18, kF7},
    {19, kF8},  {20, kF9},  {21, kF10}, {23, kF11}, {24, kF12},
};

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
struct Modifiers {
  bool shift, alt, ctrl;
};
Modifiers modifiers_from(int parameter) {
  const int bits = parameter > 1 ? parameter - 1 : 0;
  return {(bits & 1) != 0, (bits & (2 | 8)) != 0, (bits & 4) != 0};
}

DecodedKey key(uint8_t character, uint8_t scan_code, size_t consumed) {
  return {true, {character, scan_code}, consumed};
}
DecodedKey unknown(size_t consumed) {
  return key(0, kUnknownScanCode, consumed);
}
DecodedKey incomplete() { return {false, {0, 0}, 0}; }

DecodedKey named_key(Named name, Modifiers modifiers, size_t consumed) {
  const NamedKey& codes = kNamedKeys[name];
  // The BIOS looks at Alt first, then Ctrl, then Shift.
  const uint8_t scan = modifiers.alt     ? codes.alt
                       : modifiers.ctrl  ? codes.ctrl
                       : modifiers.shift ? codes.shift
                                         : codes.normal;
  return key(0, scan, consumed);
}

DecodedKey character_key(uint8_t character, size_t consumed) {
  if (character == kDelete) return key(0x08, 0x0E, consumed);
  return key(character, kAsciiScanCodes[character], consumed);
}

// Alt held with a character key: the BIOS stores character 0 and the key's
// scan code, with the top-row keys moved to 78h-83h.
DecodedKey alt_character_key(uint8_t character, size_t consumed) {
  switch (character) {
    case ' ':
      return key(' ', 0x39, consumed);
    case 0x09:
      return key(0, 0xA5, consumed);
    case 0x0D:
      return key(0, 0x1C, consumed);
    case 0x08:
    case kDelete:
      return key(0, 0x0E, consumed);
    default:
      break;
  }
  if (character < 0x20) return unknown(consumed);  // Ctrl-Alt: no keystroke
  const uint8_t scan = kAsciiScanCodes[character];
  if (scan >= 0x02 && scan <= 0x0D) return key(0, scan + 0x76, consumed);
  return key(0, scan, consumed);
}

// A character code sent with its modifiers (xterm's CSI 27;m;c~ and the
// CSI c;m u form).
DecodedKey modified_character(int code, int modifier, size_t consumed) {
  if (code < 0 || code >= 0x80) return unknown(consumed);
  const Modifiers modifiers = modifiers_from(modifier);
  uint8_t character = static_cast<uint8_t>(code);
  if (modifiers.ctrl && character >= 0x40 && character < 0x80) {
    character &= 0x1F;
  }
  if (modifiers.alt) return alt_character_key(character, consumed);
  return character_key(character, consumed);
}

size_t utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// How many bytes of a character of `needed` bytes are there: its first byte
// and the continuation bytes (10xxxxxx) that follow it, up to any other.
size_t utf8_bytes_present(const uint8_t* input, size_t length, size_t needed) {
  size_t present = 1;
  while (present < needed && present < length &&
         (input[present] & 0xC0) == 0x80) {
    ++present;
  }
  return present;
}

// A character typed on a UTF-8 terminal: the PC character with the same
// glyph, if there is one.
DecodedKey utf8_key(const uint8_t* input, size_t length, bool more) {
  const size_t needed = utf8_length(input[0]);
  if (needed == 0) return key(input[0], 0, 1);  // not UTF-8: the byte itself
  const size_t present = utf8_bytes_present(input, length, needed);
  if (present < needed) {
    // Cut short by a byte that belongs to the next key, or not all here yet.
    return present == length && more ? incomplete() : unknown(present);
  }
  char32_t code_point = input[0] & (0x7F >> needed);
  for (size_t i = 1; i < needed; ++i) {
    code_point = (code_point << 6) | (input[i] & 0x3F);
  }
  const int byte = cp437_byte_for(code_point);
  if (byte < 0) return unknown(needed);
  return key(static_cast<uint8_t>(byte), 0, needed);
}

// Only a byte from 40h to 7Eh ends a CSI or SS3 sequence. Any other byte
// where the final byte belongs cuts the sequence short: the bytes before it
// are swallowed, and it starts the next key (an Enter, a UTF-8 character).
bool ends_sequence(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

const FinalByteKey* find_final(uint8_t final_byte) {
  for (const FinalByteKey& entry : kFinalByteKeys) {
    if (entry.final_byte == final_byte) return &entry;
  }
  return nullptr;
}

const TildeKey* find_tilde(int number) {
  for (const TildeKey& entry : kTildeKeys) {
    if (entry.number == number) return &entry;
  }
  return nullptr;
}

// CSI sequences: ESC [ parameters final. `start` is the index after '['.
DecodedKey csi_key(const uint8_t* input, size_t length, size_t start, bool more,
                   bool alt) {
  if (length == start) {
    return more ? incomplete() : key(0, alt ? kUnknownScanCode : 0x1A, start);
  }
  // The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
  if (input[start] == '[') {
    if (length == start + 1) return more ? incomplete() : unknown(length);
    const uint8_t final_byte = input[start + 1];
    if (!ends_sequence(final_byte)) return unknown(start + 1);
    if (final_byte < 'A' || final_byte > 'E') return unknown(start + 2);
    return named_key(static_cast<Named>(kF1 + (final_byte - 'A')),
                     {false, alt, false}, start + 2);
  }
  constexpr size_t kMaxParameters = 4;
  int parameters[kMaxParameters] = {};
  size_t count = 0;
  bool plain_parameters = true;  // only digits and semicolons
  size_t i = start;
  for (; i < length && input[i] >= 0x30 && input[i] <= 0x3F; ++i) {
    const uint8_t byte = input[i];
    if (byte >= '0' && byte <= '9') {
      if (count == 0) count = 1;
      if (count <= kMaxParameters && parameters[count - 1] < 10000) {
        parameters[count - 1] = parameters[count - 1] * 10 + (byte - '0');
      }
    } else if (byte == ';') {
      count = count == 0 ? 2 : count + 1;
    } else {
      plain_parameters = false;
    }
  }
  while (i < length && input[i] >= 0x20 && input[i] <= 0x2F) {
    plain_parameters = false;
    ++i;
  }
  if (i == length) return more ? incomplete() : unknown(length);
  const uint8_t final_byte = input[i];
  const size_t consumed = i + 1;
  if (!ends_sequence(final_byte)) return unknown(i);
  if (!plain_parameters || consumed > kLongestSequence) {
    return unknown(consumed);
  }

  const int modifier = count >= 2 ? parameters[1] : 1;
  Modifiers modifiers = modifiers_from(modifier);
  modifiers.alt = modifiers.alt || alt;
  if (final_byte == '~') {
    if (parameters[0] == 27 && count >= 3) {
      return modified_character(parameters[2], modifier, consumed);
    }
    const TildeKey* tilde = find_tilde(parameters[0]);
    if (tilde == nullptr) return unknown(consumed);
    return named_key(tilde->key, modifiers, consumed);
  }
  if (final_byte == 'u' && count >= 1) {
    return modified_character(parameters[0], modifier, consumed);
  }
  if (final_byte == 'Z' && count == 0) {
    return key(0, alt ? kUnknownScanCode : 0x0F, consumed);  // Shift-Tab
  }
  const FinalByteKey* named = find_final(final_byte);
  if (named == nullptr) return unknown(consumed);
  return named_key(named->key, modifiers, consumed);
}

// SS3 sequences: ESC O final, with an optional modifier digit before it.
DecodedKey ss3_key(const uint8_t* input, size_t length, size_t start, bool more,
                   bool alt) {
  if (length == start) {
    return more ? incomplete() : key(0, alt ? kUnknownScanCode : 0x18, start);
  }
  size_t i = start;
  int modifier = 1;
  if (input[i] >= '1' && input[i] <= '9') {
    modifier = input[i] - '0';
    ++i;
    if (i == length) return more ? incomplete() : unknown(length);
  }
  const uint8_t final_byte = input[i];
  if (!ends_sequence(final_byte)) return unknown(i);
  const size_t consumed = i + 1;
  if (final_byte == 'M') return key(0x0D, 0x1C, consumed);  // keypad Enter
  const FinalByteKey* named = find_final(final_byte);
  if (named == nullptr) return unknown(consumed);
  Modifiers modifiers = modifiers_from(modifier);
  modifiers.alt = modifiers.alt || alt;
  return named_key(named->key, modifiers, consumed);
}

// ESC and what follows it. A later ESC always starts the next key: the bytes
// before it are decoded as all there is.
DecodedKey escape_key(const uint8_t* input, size_t length, bool more,
                      bool utf8_terminal) {
  if (length == 1) return more ? incomplete() : key(kEsc, 0x01, 1);
  // ESC ESC [ ... and ESC ESC O ... are Alt with a function or cursor key;
  // ESC ESC and anything else is Esc, then the key the second ESC starts.
  const bool alt = input[1] == kEsc;
  if (alt) {
    if (length == 2) return more ? incomplete() : key(kEsc, 0x01, 1);
    if (input[2] != '[' && input[2] != 'O') return key(kEsc, 0x01, 1);
  }
  for (size_t i = 2; i < length; ++i) {
    if (input[i] == kEsc) {
      length = i;
      more = false;
      break;
    }
  }
  const size_t introducer = alt ? 2 : 1;
  if (input[introducer] == '[') {
    return csi_key(input, length, introducer + 1, more, alt);
  }
  if (input[introducer] == 'O') {
    return ss3_key(input, length, introducer + 1, more, alt);
  }
  const uint8_t second = input[1];
  if (second >= 0x80) {
    // Alt with a character that no PC key types: on a UTF-8 terminal the
    // character's bytes, on any other terminal that one byte.
    const size_t needed = utf8_terminal ? utf8_length(second) : 1;
    const size_t present = utf8_bytes_present(input + 1, length - 1, needed);
    if (present < needed && 1 + present == length && more) return incomplete();
    return unknown(1 + present);  // Alt with a non-ASCII character
  }
  return alt_character_key(second, 2);
}

}  // namespace

DecodedKey decode_key(const uint8_t* input, size_t length, bool more_may_follow,
                      bool utf8_terminal) {
  if (length == 0) return incomplete();
  const uint8_t first = input[0];
  if (first == kEsc) {
    return escape_key(input, length, more_may_follow, utf8_terminal);
  }
  if (first >= 0x80) {
    // A character of the terminal's own set has no key of a PC keyboard
    // behind it: like Alt with the keypad, it comes with scan code 0.
    return utf8_terminal ? utf8_key(input, length, more_may_follow)
                         : key(first, 0x00, 1);
  }
  return character_key(first, 1);
}

}  // namespace posix_port
