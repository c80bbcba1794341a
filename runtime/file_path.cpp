#include "runtime/file_path.h"

#include "platform/pc.h"
#include "runtime/error_numbers.h"
#include "runtime/error_report.h"

namespace runtime {
namespace {

char upper_case(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// Assembles the path: drive, directory and the name's rest.
class PathWriter {
 public:
  explicit PathWriter(char* out) : out_(out) {}

  void start(uint8_t drive_letter) {
    out_[0] = static_cast<char>(drive_letter);
    out_[1] = ':';
    out_[2] = '\\';
    length_ = 3;
  }

  // Adds `size` bytes of path after a backslash, upper-cased.
  void add(const char* part, uint16_t size) {
    if (size == 0) return;
    if (length_ > 3) put('\\');
    for (uint16_t i = 0; i < size; ++i) put(upper_case(part[i]));
  }

  void drop_last_component() {
    while (length_ > 3 && out_[length_ - 1] != '\\') --length_;
    if (length_ > 3) --length_;  // the backslash before it
  }

  void finish() { out_[length_] = '\0'; }

 private:
  void put(char c) {
    if (length_ >= kMaxPathLength) raise_run_time_error(error::kBadFileName);
    out_[length_++] = c;
  }

  char* out_;
  uint16_t length_ = 0;
};

}  // namespace

void build_full_path(const FileName& name, char path[kMaxPathLength + 1]) {
  const uint8_t drive = name.drive != 0
                            ? name.drive
                            : static_cast<uint8_t>(pc::current_drive() + 1);
  PathWriter writer(path);
  writer.start(static_cast<uint8_t>('A' + drive - 1));
  if (!name.from_root) {
    // DOS gives the directory as components joined by backslashes, without
    // the drive and the leading backslash.
    char directory[64];
    if (!pc::current_directory(drive, directory).ok()) {
      raise_run_time_error(error::kDeviceUnavailable);
    }
    directory[63] = '\0';
    uint16_t directory_length = 0;
    while (directory[directory_length] != '\0') ++directory_length;
    writer.add(directory, directory_length);
    for (uint16_t i = 0; i < name.parent_steps; ++i) {
      writer.drop_last_component();
    }
  }
  writer.add(name.rest, name.length);
  writer.finish();
}

}  // namespace runtime
