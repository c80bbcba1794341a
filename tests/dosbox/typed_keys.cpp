// MVKEYS.COM, typed-ahead keys for the DOSBox tests:
//   MVKEYS XXXX ...    stores each keystroke (scan code high, character low)
//                      in the BIOS keyboard buffer (INT 16h 05h)
//   MVKEYS /LEFT FILE  takes every keystroke still in the buffer and writes
//                      their number and the keystrokes to FILE
#include <stdint.h>

#include "tests/dosbox/helper_dos.h"
#include "tests/dosbox/helper_text.h"

namespace {

bool store_key(uint16_t key) {
  uint16_t ax = 0x0500;
  asm volatile("int $0x16" : "+a"(ax) : "c"(key) : "cc");
  return (ax & 0xFF) == 0;
}

bool key_waiting() {
  uint16_t ax = 0x1100;
  bool none;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none));
  return !none;
}

uint16_t take_key() {
  uint16_t ax = 0x1000;
  asm volatile("int $0x16" : "+a"(ax) : : "cc");
  return ax;
}

constinit helper::ResultFile result;

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  helper::Arguments args;
  if (args.count() == 2 && args[0][0] == '/') {
    uint16_t keys[16];
    uint8_t left = 0;
    while (key_waiting()) {
      const uint16_t key = take_key();
      if (left < 16) keys[left] = key;
      ++left;
    }
    result.line("left", left, 2);
    for (uint8_t i = 0; i < left && i < 16; ++i) result.line("key", keys[i], 4);
    result.save(args[1]);
    helper::exit(0);
  }
  for (uint8_t i = 0; i < args.count(); ++i) {
    uint16_t key;
    if (!helper::parse_hex(args[i], key)) helper::fail("MVKEYS: bad key");
    if (!store_key(key)) helper::fail("MVKEYS: keyboard buffer full");
  }
  helper::exit(0);
}
