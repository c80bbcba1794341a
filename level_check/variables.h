// The level check's variables. They live for the whole run and are empty or
// zero at its start; the main flow shares tail_copy, help_flag and
// version_text with check_help_request.
#pragma once

#include <stdint.h>

#include "runtime/text.h"

namespace level_check {

constexpr uint8_t kCallerItemSlots = 21;  // slots 0 to 20; 0 is never written
constexpr uint8_t kSecurityLevelSlot = 12;

struct Variables {
  runtime::TextVariable version_text;
  runtime::TextVariable tail_copy;
  int16_t help_flag;  // 1 when help was asked for and shown, else 0
  runtime::TextVariable CallerItems[kCallerItemSlots];
  // The reads of the caller file so far, each of one item into slot
  // item_count while there is a slot for it; the read after the twentieth
  // reads every item left, so the count ends at 21 at the most.
  uint32_t item_count;
  runtime::TextVariable requested_level;
  int16_t exit_level;  // 1 when the levels match, -1 when they do not
};

extern Variables variables;

// Empties every variable for a new run.
void reset_variables();

}  // namespace level_check
