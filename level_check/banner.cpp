/*
 * Writes the opening rows from the cursor on; version_text must be set first, as it completes the
 * banner's row.
 */
#include "level_check/banner.h"

#include "level_check/texts.h"
#include "level_check/variables.h"
#include "runtime/console.h"

namespace level_check {

void print_banner() {
  runtime::print_text(texts::kBanner);
  runtime::print_line(variables.version_text);
  runtime::print_line(texts::kAttribution);
  runtime::print_line("");
  runtime::print_line("");
}

}  // namespace level_check
