// Turns the bytes a terminal sends for a key press into the keystroke a PC
// BIOS would have stored for the same key: a character code and a scan code.
//
// xterm-compatible terminals send plain bytes for character keys and escape
// sequences for function, cursor and editing keys (CSI and SS3 forms, with
// ";2" Shift, ";3" Alt, ";5" Ctrl modifiers), and ESC followed by the
// character for Alt with a character key. An ESC always starts a key of its
// own, also where it cuts another key's sequence short. Any other byte that
// cannot end the sequence it follows starts the next key too, and the
// sequence cut short by it is swallowed. A sequence this decoder does not
// know becomes a keystroke with character 0 and scan code kUnknownScanCode,
// which no BIOS stores, so the keyboard poll swallows it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/pc.h"

namespace posix_port {

inline constexpr uint8_t kUnknownScanCode = 0xFF;

struct DecodedKey {
  // False when the bytes so far are the start of a longer sequence and more
  // bytes may still come: nothing is consumed then.
  bool complete;
  pc::Keystroke key;
  size_t consumed;  // bytes of `input` that make up the key
};

// Decodes the first key in `input` (at least one byte). `more_may_follow`
// says whether the terminal may still be sending the rest of a sequence;
// when it is false, whatever is there is decoded now (a lone ESC is Esc).
// `utf8_terminal` says whether bytes from 80h up are UTF-8 (mapped back to
// the PC's code page) or single characters of the terminal's own set.
DecodedKey decode_key(const uint8_t* input, size_t length, bool more_may_follow,
                      bool utf8_terminal = true);

}  // namespace posix_port
