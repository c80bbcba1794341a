#pragma once

namespace level_check {

// Reads every item of USERINFO.DAT in the current directory, item n into
// slot n of CallerItems (items past the table's end are read and dropped).
void load_caller_items();

}  // namespace level_check
