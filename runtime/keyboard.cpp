#include "runtime/keyboard.h"

#include "platform/pc.h"
#include "runtime/console.h"
#include "runtime/run_lifecycle.h"
#include "runtime/service_call.h"

namespace runtime {
namespace {

struct ScanRange {
  uint8_t first;
  uint8_t last;
};

// Scan codes for which an extended key yields a two-character text.
constexpr ScanRange kAcceptedExtendedKeys[] = {
    {0x03, 0x03},  // Ctrl-2
    {0x0F, 0x0F},  // Shift-Tab
    {0x10, 0x19},  // Alt-Q to Alt-P
    {0x1E, 0x26},  // Alt-A to Alt-L
    {0x2C, 0x32},  // Alt-Z to Alt-M
    {0x3B, 0x44},  // F1 to F10
    {0x47, 0x49},  // Home, Up, PgUp
    {0x4B, 0x4B},  // Left
    {0x4D, 0x4D},  // Right
    {0x4F, 0x53},  // End, Down, PgDn, Ins, Del
    {0x54, 0x71},  // Shift-, Ctrl- and Alt-F1 to F10
    {0x72, 0x77},  // Ctrl-PrtSc, Ctrl-Left, Ctrl-Right, Ctrl-End, Ctrl-PgDn,
                   // Ctrl-Home
    {0x78, 0x83},  // Alt-1 to Alt-=
    {0x84, 0x84},  // Ctrl-PgUp
    {0x85, 0x8C},  // F11, F12 and their Shift, Ctrl and Alt forms
};

constexpr uint8_t kEnhancedMark = 0xE0;  // keys of the separate cursor block
constexpr uint8_t kEnhancedMarkAlt = 0xF0;
constexpr uint8_t kSwallowedCharacter = 0xFD;

constinit bool enhanced_keyboard = false;

bool accepted(uint8_t scan_code) {
  for (const ScanRange& range : kAcceptedExtendedKeys) {
    if (scan_code >= range.first && scan_code <= range.last) return true;
  }
  return false;
}

bool is_extended(const pc::Keystroke& key) {
  if (key.character == 0) return true;
  return enhanced_keyboard &&
         (key.character == kEnhancedMark || key.character == kEnhancedMarkAlt);
}

Temporary text_of(uint8_t first) {
  Temporary text = Temporary::make(1);
  text.bytes()[0] = first;
  return text;
}

Temporary text_of(uint8_t first, uint8_t second) {
  Temporary text = Temporary::make(2);
  uint8_t* bytes = text.bytes();
  bytes[0] = first;
  bytes[1] = second;
  return text;
}

}  // namespace

void keyboard_setup() {
  const uint8_t model = pc::machine_model();
  enhanced_keyboard =
      (model <= 0xFC || model == 0xFE) &&
      (pc::keyboard_status_byte() & pc::kEnhancedKeyboardBit) != 0;
}

[[gnu::noinline]] Temporary poll_key() {
  const ServiceCall call{__builtin_return_address(0)};
  for (;;) {
    if (input_redirected()) {
      const int16_t byte = pc::read_stdin_byte();
      if (byte < 0) terminate_process(0);
      return text_of(static_cast<uint8_t>(byte));
    }
    if (!pc::key_waiting(enhanced_keyboard)) return Temporary();
    const pc::Keystroke key = pc::read_key(enhanced_keyboard);
    if (key.character == 0 && key.scan_code == 0) continue;  // Ctrl-Break
    if (is_extended(key)) {
      if (accepted(key.scan_code)) return text_of(0, key.scan_code);
      return Temporary();
    }
    if (key.character == kSwallowedCharacter) return Temporary();
    return text_of(key.character);
  }
}

}  // namespace runtime
