#pragma once

namespace level_check {

// Sets help_flag to 1 when tail_copy begins with "?" or "/H" and then shows
// the two help pages, each closed by a key wait; otherwise sets it to 0 and
// writes nothing.
void check_help_request();

}  // namespace level_check
