// The run-time's message texts, kept as one block in the program file:
// "<<FMSG>>", then records of a 16-bit little-endian number, the text and a
// zero byte, ended by the number FFFFh. A sysop can find and patch the texts
// there.
#pragma once

#include <stdint.h>

#include "runtime/text.h"

namespace runtime {

// Record numbers: run-time error n (1 to FFh) is 1000h + n; an error
// numbered above FFh (error::kRequiresDos210) is its own record number.
namespace message {
constexpr uint16_t kRunTimeErrorBase = 0x1000;
constexpr uint16_t kUnprintableError = 0x10FF;
constexpr uint16_t kHitAnyKey = 0x8007;
constexpr uint16_t kIn = 0x8008;
constexpr uint16_t kModule = 0x800B;
constexpr uint16_t kAtAddress = 0x800C;

constexpr uint16_t record_of_error(uint16_t error) {
  return error <= 0xFF ? static_cast<uint16_t>(kRunTimeErrorBase + error)
                       : error;
}
}  // namespace message

// The text of the first record with `number`; the text of record 10FFh
// ("Unprintable error") when there is none.
Literal find_message(uint16_t number);

}  // namespace runtime
