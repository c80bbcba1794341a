// Text files read item by item. Items are separated by commas and carriage
// returns; an item that begins with a double quote runs to the closing quote
// across commas and line ends. Ctrl-Z or the physical end ends the file.
// Every failure raises its run-time error; nothing is returned as a code.
#pragma once

#include <stdint.h>

#include "runtime/file_name.h"
#include "runtime/text.h"

namespace runtime {

// Opens an existing file for reading as file `number` (1 to 255). The
// name's own form was checked when it was made (file_name.h).
void open_input(const FileName& name, int16_t number);

// -1 when nothing is left to read in file `number`, else 0. May read ahead
// one byte; never consumes one.
int16_t at_end(int16_t number);

// In place of a slot for read_item: every item left is read, as a loop of
// read_item while at_end answers 0 would read them, and dropped. The same
// bytes are taken and the same errors raised ("Out of string space" too, for
// an item that would not have fitted into the text space), but no text is
// made. A caller that reads into slots while it has them and then drops the
// rest does both through one call of read_item, whose place is then that of
// any read that fails.
inline constexpr TextVariable* kEveryItemLeft = nullptr;

// Reads the next item of file `number` into `slot`, or every item left when
// `slot` is kEveryItemLeft.
void read_item(int16_t number, TextVariable* slot);

// Closes file `number`; a number that is not open is passed over.
void close_file(int16_t number);

// Closes every open file. While a run-time error is being reported, a close
// that fails is passed over, so that one report ends the run.
void close_all();

// Forgets every file: only for the start of a run.
void reset_files();

}  // namespace runtime
