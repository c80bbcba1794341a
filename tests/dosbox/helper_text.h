// The helpers' arguments (blank-separated words of the command tail) and
// their result files (lines of key=value, values in hexadecimal).
#pragma once

#include <stdint.h>

#include "tests/dosbox/helper_dos.h"

namespace helper {

// The words of the command tail at PSP offset 81h, each made zero-ended in
// place.
class Arguments {
 public:
  Arguments();
  uint8_t count() const { return count_; }
  const char* operator[](uint8_t i) const { return words_[i]; }

 private:
  static constexpr uint8_t kMaxWords = 16;
  char* words_[kMaxWords];
  uint8_t count_;
};

// A hexadecimal number from text; false on anything else.
bool parse_hex(const char* text, uint16_t& value);

// Builds a result file in memory and writes it out at the end.
class ResultFile {
 public:
  void text(const char* t);
  void hex(uint16_t value, uint8_t digits);
  void line(const char* key, uint16_t value, uint8_t digits);
  void pointer(const char* key, FarPointer p);
  void save(const char* name);

 private:
  static constexpr uint16_t kSize = 20000;
  char data_[kSize] = {};
  uint16_t used_ = 0;
};

}  // namespace helper
