#include "runtime/message_table.h"

#include <stddef.h>

namespace runtime {
namespace {

struct Message {
  uint16_t number;
  const char* text;
};

constexpr Message kMessages[] = {
    {0x1000 + 5, "Illegal function call"},
    {0x1000 + 7, "Out of memory"},
    {0x1000 + 14, "Out of string space"},
    {0x1000 + 16, "String formula too complex"},
    {0x1000 + 24, "Device timeout"},
    {0x1000 + 25, "Device fault"},
    {0x1000 + 27, "Out of paper"},
    {0x1000 + 52, "Bad file name or number"},
    {0x1000 + 53, "File not found"},
    {0x1000 + 55, "File already open"},
    {0x1000 + 57, "Device I/O error"},
    {0x1000 + 62, "Input past end of file"},
    {0x1000 + 64, "Bad file name"},
    {0x1000 + 68, "Device unavailable"},
    {0x1000 + 70, "Permission denied"},
    {0x1000 + 71, "Disk not ready"},
    {0x1000 + 72, "Disk-media error"},
    {0x1000 + 75, "Path/File access error"},
    {0x1000 + 76, "Path not found"},
    {message::kUnprintableError, "Unprintable error"},
    {message::kHitAnyKey, "Hit any key to return to system"},
    {message::kIn, " in "},
    {message::kModule, "module "},
    {message::kAtAddress, " at address "},
    {message::kRequiresDos210, "Requires DOS 2.10 or later"},
};

constexpr char kMarker[] = "<<FMSG>>";
constexpr uint16_t kEndOfTable = 0xFFFF;

constexpr size_t text_length(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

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
