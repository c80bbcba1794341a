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
    // The items from the twenty-first on have no slot. They are still read
    // to the end of the file by the same rules, so that a bad end of the
    // file is reported all the same, but at once and without a text made
    // of them. Every item is read through this one call, and nothing after
    // it depends on the slot, so that it stays one call in every build and
    // a failing read has one place in the error report whichever item
    // fails.
    runtime::TextVariable* const slot =
        variables.item_count < kCallerItemSlots
            ? &variables.CallerItems[variables.item_count]
            : runtime::kEveryItemLeft;
    runtime::read_item(kCallerFileNumber, slot);
  }
  runtime::close_file(kCallerFileNumber);
}

}  // namespace level_check
