/*
 * Cuts the command tail into words, reads hexadecimal numbers and gathers output in a fixed buffer
 * that save writes out in one call. The words stay in the PSP and Arguments keeps pointers to
 * them, so that memory must not be overwritten while they are used. Output past the buffer's end
 * is dropped.
 */
#include "tests/dosbox/helper_text.h"

extern "C" volatile char program_segment_prefix[256];

namespace helper {

Arguments::Arguments() : words_{}, count_(0) {
  char* tail = const_cast<char*>(&program_segment_prefix[0x81]);
  const uint8_t size = static_cast<uint8_t>(program_segment_prefix[0x80]);
  // Overwrites the carriage return after the tail, so that the last word is ended too.
  tail[size] = 0;
  for (uint8_t i = 0; i < size && count_ < kMaxWords;) {
    if (tail[i] == ' ' || tail[i] == '\t') {
      tail[i++] = 0;
      continue;
    }
    words_[count_++] = &tail[i];
    while (i < size && tail[i] != ' ' && tail[i] != '\t') ++i;
  }
}

bool parse_hex(const char* text, uint16_t& value) {
  value = 0;
  if (*text == 0) return false;
  for (; *text != 0; ++text) {
    const char c = *text;
    uint8_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint8_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint8_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint8_t>(c - 'a' + 10);
    } else {
      return false;
    }
    // Only the last four digits count: 12345 gives 2345h.
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return true;
}

void ResultFile::text(const char* t) {
  while (*t != 0 && used_ < kSize) data_[used_++] = *t++;
}

// Highest digit first: 1Ah with two digits shifts by 4, then by 0, giving "1A".
void ResultFile::hex(uint16_t value, uint8_t digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  while (digits-- > 0 && used_ < kSize) {
    data_[used_++] = kDigits[(value >> (4 * digits)) & 0xF];
  }
}

void ResultFile::line(const char* key, uint16_t value, uint8_t digits) {
  text(key);
  text("=");
  hex(value, digits);
  text("\r\n");
}

void ResultFile::pointer(const char* key, FarPointer p) {
  text(key);
  text("=");
  hex(p.segment, 4);
  text(":");
  hex(p.offset, 4);
  text("\r\n");
}

void ResultFile::save(const char* name) {
  const uint16_t handle = create_file(name);
  if (handle == 0xFFFF) fail("cannot create the result file");
  write(handle, data_, used_);
  close(handle);
}

}  // namespace helper
