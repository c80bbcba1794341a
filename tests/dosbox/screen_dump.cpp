// MVDUMP.COM FILE: writes the state of the screen and of DOS to FILE (see
// screen_state.cpp for what it holds).
#include "tests/dosbox/helper_dos.h"
#include "tests/dosbox/helper_text.h"
#include "tests/dosbox/screen_state.h"

namespace {

constinit helper::ResultFile result;

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  helper::Arguments args;
  if (args.count() != 1) helper::fail("usage: MVDUMP FILE");
  helper::write_screen_state(result);
  result.save(args[0]);
  helper::exit(0);
}
