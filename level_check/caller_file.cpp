#include "level_check/caller_file.h"

#include "level_check/texts.h"
#include "level_check/variables.h"
#include "runtime/text_file.h"

namespace level_check {
namespace {

constexpr int16_t kCallerFileNumber = 1;

// Checked when the program is compiled; drive and directory come at the
// opening.
constexpr auto kCallerFileForm =
    runtime::checked_file_name(texts::kCallerFileName);
constexpr runtime::FileName kCallerFile = kCallerFileForm;

void open_caller_file() { runtime::open_input(kCallerFile, kCallerFileNumber); }

}  // namespace

void load_caller_items() {
  open_caller_file();
  while (runtime::at_end(kCallerFileNumber) == 0) {
    ++variables.item_count;
    runtime::Temporary item = runtime::read_item(kCallerFileNumber);
    // Only slot 12 matters; later items have no slot and are dropped, but
    // they are still read so that a bad end of file is reported all the
    // same.
    if (variables.item_count < kCallerItemSlots) {
      variables.CallerItems[variables.item_count] =
          static_cast<runtime::Temporary&&>(item);
    }
  }
  runtime::close_file(kCallerFileNumber);
}

}  // namespace level_check
