#pragma once

namespace level_check {

// The two banner lines and two empty ones: row 1 the banner with the
// version, row 2 the attribution line; the cursor ends at row 5, column 1.
void print_banner();

}  // namespace level_check
