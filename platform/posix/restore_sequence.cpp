#include "platform/posix/restore_sequence.h"

namespace posix_port {
namespace {

class Appender {
 public:
  Appender(char* out, size_t room) : out_(out), room_(room) {}

  void text(const char* text) {
    while (*text != '\0') byte(*text++);
  }
  void number(int value) {
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0 && count < 12);
    while (count > 0) byte(digits[--count]);
  }
  size_t length() const { return length_; }

 private:
  void byte(char value) {
    if (length_ < room_) out_[length_++] = value;
  }
  char* out_;
  size_t room_;
  size_t length_ = 0;
};

}  // namespace

size_t restore_sequence(const TerminalChanges& changes, bool interrupted,
                        char* out, size_t room) {
  Appender sequence(out, room);
  if (!changes.drawn) return 0;
  if (interrupted) sequence.text("\x18");
  // After a signal the output may have been cut short anywhere, so the
  // terminal's colours and region may differ from the ones tracked: reset
  // both then.
  if (changes.colours_changed || interrupted) sequence.text("\x1b[0m");
  // Resetting the region also homes the cursor, so it comes first.
  if (changes.region_set || interrupted) sequence.text("\x1b[r");
  if (changes.resting_row >= 0 && changes.resting_column >= 0) {
    sequence.text("\x1b[");
    sequence.number(changes.resting_row + 1);
    sequence.text(";");
    sequence.number(changes.resting_column + 1);
    sequence.text("H");
  }
  sequence.text("\x1b[?25h");
  return sequence.length();
}

}  // namespace posix_port
