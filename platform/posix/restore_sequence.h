// The bytes that put a terminal back after the program drew on it. Built
// without allocation so that a signal handler can send them.
#pragma once

#include <stddef.h>

namespace posix_port {

struct TerminalChanges {
  bool drawn = false;            // anything at all was sent
  bool colours_changed = false;  // an attribute other than the default
  bool region_set = false;       // a scrolling region is in force
  int resting_row = -1;          // where the cursor is left, 0-based;
  int resting_column = -1;       // -1 when the program never placed it
};

// Writes the sequence into `out` (at most `room` bytes) and returns its
// length: nothing when nothing was drawn; else default colours, the whole
// screen as scrolling region, the cursor at its resting place, and the
// cursor shown. `interrupted` starts it with CAN, which ends any escape
// sequence that a signal cut short.
size_t restore_sequence(const TerminalChanges& changes, bool interrupted,
                        char* out, size_t room);

}  // namespace posix_port
