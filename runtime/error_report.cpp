#include "runtime/error_report.h"

#include "platform/pc.h"
#include "runtime/console.h"
#include "runtime/error_numbers.h"
#include "runtime/message_table.h"
#include "runtime/run_lifecycle.h"
#include "runtime/service_call.h"
#include "runtime/standard_output.h"

namespace runtime {

constinit uint16_t error_number = 0;

namespace {

constexpr char kModuleName[] = "MOLTVANE";

void put_text(Literal text) {
  for (uint16_t i = 0; i < text.length; ++i) {
    write_console_output(static_cast<uint8_t>(text.chars[i]));
  }
}

void put_message(uint16_t number) { put_text(find_message(number)); }

void put_line_break() {
  write_console_output(0x0D);
  write_console_output(0x0A);
  advance_cursor_line();
}

void put_hex_word(uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (uint8_t digit = 0; digit < 4; ++digit) {
    write_console_output(static_cast<uint8_t>(kDigits[value >> 12]));
    value = static_cast<uint16_t>(value << 4);
  }
}

void put_location() {
  // A failure before the run's first service call (none on the program's
  // own paths) has no place of its own.
  const void* call = current_service_call();
  const pc::CodePlace place =
      call != nullptr ? pc::code_place(call) : pc::CodePlace{0, 0};
  put_message(message::kIn);
  put_message(message::kModule);
  put_text(Literal(kModuleName));
  put_message(message::kAtAddress);
  put_hex_word(place.segment);
  write_console_output(':');
  put_hex_word(place.offset);
}

// A short wait so that a key still bouncing from the last keystroke is
// thrown away with the rest of the buffer.
void busy_pause() {
  for (uint16_t round = 0; round < 200; ++round) {
    volatile uint16_t step = 1000;
    while (step != 0) step = step - 1;
  }
}

// Writes the report of error `number`, then ends the run with exit code 0;
// the end sequence closes all files.
[[noreturn]] void report_run_time_error(uint16_t number) {
  put_line_break();
  put_message(message::record_of_error(number));
  if (number < error::kRequiresDos210) put_location();
  put_line_break();
  terminate_process(0);
}

}  // namespace

void raise_run_time_error(uint16_t number) {
  error_number = number;
  report_run_time_error(number);
}

void return_prompt() {
  if (input_redirected() || output_redirected()) return;
  put_line_break();
  put_message(message::kHitAnyKey);
  busy_pause();
  pc::flush_and_wait_key();
  put_line_break();
}

}  // namespace runtime
