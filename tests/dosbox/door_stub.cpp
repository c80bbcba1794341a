// MVDOOR.COM, a door for the tests of the sample batch files: copied under a
// door's name, it writes \DOORRAN.TXT on the current drive with
//   dir=...   the directory the door was started in
//   tail=...  its command tail
// so that a test sees which door a batch file started, and from where.
#include <stdint.h>

#include "tests/dosbox/helper_dos.h"
#include "tests/dosbox/helper_text.h"

extern "C" volatile char program_segment_prefix[256];

namespace {

constinit char directory[64];
constinit helper::ResultFile result;

// INT 21h 47h: the current directory of the current drive, without the
// drive and the leading backslash.
void current_directory() {
  uint16_t ax = 0x4700;
  asm volatile("int $0x21"
               : "+a"(ax)
               : "d"(uint16_t{0}), "S"(directory)
               : "memory", "cc");
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  current_directory();
  result.text("dir=");
  result.text(directory);
  result.text("\r\ntail=");
  const uint8_t size = static_cast<uint8_t>(program_segment_prefix[0x80]);
  char tail[128] = {};
  for (uint8_t i = 0; i < size && i < 127; ++i) {
    tail[i] = program_segment_prefix[0x81 + i];
  }
  result.text(tail);
  result.text("\r\n");
  result.save("\\DOORRAN.TXT");
  helper::exit(0);
}
