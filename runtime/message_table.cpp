/*
 * Packs the message list into one flat byte block at compile time, then finds texts at run time by
 * walking its records from the front. The sizing pass and the filling pass must agree byte for
 * byte, because the first fixes the length of the array the second writes. Searches read the
 * packed block, not the list, and a number without a record falls back to the unprintable-error
 * text.
 */
#include "runtime/message_table.h"

#include <stddef.h>

#include "runtime/error_numbers.h"

namespace runtime {
namespace {

struct Message {
  uint16_t number;
  const char* text;
};

using message::record_of_error;

constexpr Message kMessages[] = {
    {record_of_error(error::kIllegalFunctionCall), "Illegal function call"},
    {record_of_error(error::kOutOfMemory), "Out of memory"},
    {record_of_error(error::kOutOfStringSpace), "Out of string space"},
    {record_of_error(error::kStringFormulaTooComplex),
     "String formula too complex"},
    {record_of_error(error::kDeviceTimeout), "Device timeout"},
    {record_of_error(error::kDeviceFault), "Device fault"},
    {record_of_error(error::kOutOfPaper), "Out of paper"},
    {record_of_error(error::kBadFileNameOrNumber), "Bad file name or number"},
    {record_of_error(error::kFileNotFound), "File not found"},
    {record_of_error(error::kFileAlreadyOpen), "File already open"},
    {record_of_error(error::kDeviceIoError), "Device I/O error"},
    {record_of_error(error::kInputPastEndOfFile), "Input past end of file"},
    {record_of_error(error::kBadFileName), "Bad file name"},
    {record_of_error(error::kDeviceUnavailable), "Device unavailable"},
    {record_of_error(error::kPermissionDenied), "Permission denied"},
    {record_of_error(error::kDiskNotReady), "Disk not ready"},
    {record_of_error(error::kDiskMediaError), "Disk-media error"},
    {record_of_error(error::kPathFileAccessError), "Path/File access error"},
    {record_of_error(error::kPathNotFound), "Path not found"},
    {message::kUnprintableError, "Unprintable error"},
    {message::kHitAnyKey, "Hit any key to return to system"},
    {message::kIn, " in "},
    {message::kModule, "module "},
    {message::kAtAddress, " at address "},
    {record_of_error(error::kRequiresDos210), "Requires DOS 2.10 or later"},
};

constexpr char kMarker[] = "<<FMSG>>";
constexpr uint16_t kEndOfTable = 0xFFFF;

constexpr size_t text_length(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Counts the eight marker characters without their terminator, two bytes for the end mark, and for
// each record its number, text and zero byte: "Out of memory" takes 2 + 13 + 1 = 16. Too small a
// total would make build_block write out of bounds, which stops the compilation; too large a one
// would leave a zero as the last byte, which the assertion below rejects.
constexpr size_t block_size() {
  size_t size = sizeof kMarker - 1 + 2;
  for (const Message& m : kMessages) size += 2 + text_length(m.text) + 1;
  return size;
}

struct Block {
  char bytes[block_size()];
};

constexpr Block build_block() {
  Block block{};
  size_t at = 0;
  for (size_t i = 0; i < sizeof kMarker - 1; ++i)
    block.bytes[at++] = kMarker[i];
  for (const Message& m : kMessages) {
    // Low byte first: 8007h is stored as 07h, 80h, the order word_at expects.
    block.bytes[at++] = static_cast<char>(m.number & 0xFF);
    block.bytes[at++] = static_cast<char>(m.number >> 8);
    for (size_t i = 0; m.text[i] != '\0'; ++i) block.bytes[at++] = m.text[i];
    block.bytes[at++] = '\0';
  }
  block.bytes[at++] = static_cast<char>(kEndOfTable & 0xFF);
  block.bytes[at++] = static_cast<char>(kEndOfTable >> 8);
  return block;
}

constinit const Block kMessageTable = build_block();
// lookup relies on the end mark closing the table.
static_assert(static_cast<uint8_t>(build_block().bytes[block_size() - 1]) ==
              kEndOfTable >> 8);

// The casts to uint8_t matter where char is signed: without them the low byte FFh of record 10FFh
// would sign-extend, and the word would read as FFFFh, the end mark.
uint16_t word_at(uint16_t at) {
  return static_cast<uint16_t>(
      static_cast<uint8_t>(kMessageTable.bytes[at]) |
      (static_cast<uint8_t>(kMessageTable.bytes[at + 1]) << 8));
}

// The table is built above, so every record's text ends with a zero byte and
// the end mark follows the last record.
bool lookup(uint16_t number, Literal& found) {
  uint16_t at = sizeof kMarker - 1;
  for (;;) {
    const uint16_t record = word_at(at);
    // Tested before the match, so a search for FFFFh fails like one for an unknown number.
    if (record == kEndOfTable) return false;
    const char* text = &kMessageTable.bytes[at + 2];
    uint16_t length = 0;
    while (text[length] != '\0') ++length;
    if (record == number) {
      found = Literal(text, length);
      return true;
    }
    at = static_cast<uint16_t>(at + 2 + length + 1);
  }
}

}  // namespace

Literal find_message(uint16_t number) {
  Literal found("");
  if (lookup(number, found)) return found;
  lookup(message::kUnprintableError, found);
  return found;
}

}  // namespace runtime
