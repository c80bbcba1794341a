#include "runtime/file_path.h"

#include "platform/pc.h"
#include "runtime/dos_failures.h"
#include "runtime/error_numbers.h"
#include "runtime/error_report.h"

namespace runtime {
namespace {

// Devices a name may start with ("KYBD:"), none of which this program has.
constexpr char kUnavailableDevices[][5] = {
    "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE",
};

// Bytes that DOS does not accept in a file name.
constexpr char kForbidden[] = "*?\"+,:;<=>[]|";

uint8_t upper_case(uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - 0x20) : byte;
}

bool is_letter(uint8_t byte) {
  const uint8_t upper = upper_case(byte);
  return upper >= 'A' && upper <= 'Z';
}

bool names_unavailable_device(const uint8_t* name, uint16_t length) {
  if (length < 5 || name[4] != ':') return false;
  for (const auto& device : kUnavailableDevices) {
    bool same = true;
    for (uint8_t i = 0; i < 4; ++i) {
      if (upper_case(name[i]) != static_cast<uint8_t>(device[i])) same = false;
    }
    if (same) return true;
  }
  return false;
}

bool forbidden(uint8_t byte) {
  if (byte < 0x20) return true;
  for (const char c : kForbidden) {
    if (c != '\0' && byte == static_cast<uint8_t>(c)) return true;
  }
  return false;
}

bool is_separator(uint8_t byte) { return byte == '\\' || byte == '/'; }

// Assembles the path and resolves its components in place.
class PathWriter {
 public:
  explicit PathWriter(char* out) : out_(out) {}

  void start(uint8_t drive_letter) {
    out_[0] = static_cast<char>(drive_letter);
    out_[1] = ':';
    out_[2] = '\\';
    length_ = 3;
  }

  // Adds the components of `text` (separated by backslashes or slashes).
  void add(const uint8_t* text, uint16_t length) {
    uint16_t at = 0;
    while (at < length) {
      while (at < length && is_separator(text[at])) ++at;
      const uint16_t begin = at;
      while (at < length && !is_separator(text[at])) ++at;
      add_component(text + begin, at - begin);
    }
  }

  void finish() { out_[length_] = '\0'; }

 private:
  void add_component(const uint8_t* part, uint16_t size) {
    if (size == 0 || (size == 1 && part[0] == '.')) return;
    if (size == 2 && part[0] == '.' && part[1] == '.') {
      drop_last_component();
      return;
    }
    if (length_ > 3) put('\\');
    for (uint16_t i = 0; i < size; ++i) put(upper_case(part[i]));
  }

  void drop_last_component() {
    while (length_ > 3 && out_[length_ - 1] != '\\') --length_;
    if (length_ > 3) --length_;  // the backslash before it
  }

  void put(uint8_t byte) {
    if (length_ >= kMaxPathLength) raise_run_time_error(error::kBadFileName);
    out_[length_++] = static_cast<char>(byte);
  }

  char* out_;
  uint16_t length_ = 0;
};

}  // namespace

void build_full_path(TextRef name, char path[kMaxPathLength + 1]) {
  const uint8_t* bytes = name.bytes();
  uint16_t length = name.length();
  if (names_unavailable_device(bytes, length)) {
    raise_run_time_error(error::kDeviceUnavailable);
  }

  uint8_t drive;  // 1 for A:
  if (length >= 2 && bytes[1] == ':' && is_letter(bytes[0])) {
    drive = static_cast<uint8_t>(upper_case(bytes[0]) - 'A' + 1);
    bytes += 2;
    length -= 2;
  } else {
    drive = static_cast<uint8_t>(pc::current_drive() + 1);
  }
  for (uint16_t i = 0; i < length; ++i) {
    if (forbidden(bytes[i])) raise_run_time_error(error::kBadFileName);
  }

  PathWriter writer(path);
  writer.start(static_cast<uint8_t>('A' + drive - 1));
  if (length == 0 || !is_separator(bytes[0])) {
    char directory[64];
    const pc::DosStatus status = pc::current_directory(drive, directory);
    if (status.critical) raise_critical_failure(status.critical_error);
    if (!status.ok()) raise_run_time_error(error::kDeviceUnavailable);
    directory[63] = '\0';
    uint16_t directory_length = 0;
    while (directory[directory_length] != '\0') ++directory_length;
    writer.add(reinterpret_cast<const uint8_t*>(directory), directory_length);
  }
  writer.add(bytes, length);
  writer.finish();
}

}  // namespace runtime
