// Writes the screen and DOS state to a result file (see screen_state.cpp).
#pragma once

#include "tests/dosbox/helper_text.h"

namespace helper {

void write_screen_state(ResultFile& result);

}  // namespace helper
