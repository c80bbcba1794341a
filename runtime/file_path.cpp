#include "runtime/file_path.h"

#include "platform/pc.h"
#include "runtime/dos_failures.h"
#include "runtime/error_numbers.h"
#include "runtime/error_report.h"
#include "runtime/upper_case.h"

namespace runtime {
namespace {

constexpr uint8_t kRootLength = 3;  // "C:\"

// Assembles the path after its drive, colon and backslash.
class PathWriter {
 public:
  explicit PathWriter(char* path) : path_(path) {}

  // The current directory of `drive`, which DOS writes in place after the
  // root's backslash: at most 63 bytes and a zero, components joined by
  // backslashes. Upper-cased here.
  void add_current_directory(uint8_t drive) {
    const pc::DosStatus status =
        pc::current_directory(drive, path_ + kRootLength);
    if (!status.ok()) raise_directory_failure(status);
    path_[kRootLength + 63] = '\0';
    while (path_[length_] != '\0') {
      path_[length_] = upper_case(path_[length_]);
      ++length_;
    }
  }

  void drop_last_component() {
    while (length_ > kRootLength && path_[length_ - 1] != '\\') --length_;
    if (length_ > kRootLength) --length_;  // the backslash before it
  }

  // Adds `size` bytes of path after a backslash: a path that would grow
  // past its longest is a bad file name.
  void add(const char* part, uint16_t size) {
    if (size == 0) return;
    if (length_ > kRootLength) put('\\');
    if (size > kMaxPathLength - length_) {
      raise_run_time_error(error::kBadFileName);
    }
    __builtin_memcpy(path_ + length_, part, size);
    length_ += size;
  }

  void finish() { path_[length_] = '\0'; }

 private:
  void put(char c) {
    if (length_ >= kMaxPathLength) raise_run_time_error(error::kBadFileName);
    path_[length_++] = c;
  }

  char* path_;
  uint16_t length_ = kRootLength;
};

}  // namespace

void build_full_path(const FileName& name, char path[kMaxPathLength + 1]) {
  const uint8_t drive = name.drive != 0
                            ? name.drive
                            : static_cast<uint8_t>(pc::current_drive() + 1);
  path[0] = static_cast<char>('A' + drive - 1);
  path[1] = ':';
  path[2] = '\\';
  PathWriter writer(path);
  if (!name.from_root) {
    writer.add_current_directory(drive);
    for (uint16_t i = 0; i < name.parent_steps; ++i) {
      writer.drop_last_component();
    }
  }
  writer.add(name.rest, name.length);
  writer.finish();
}

}  // namespace runtime
