// DOS file services on POSIX files. Drive C: is the process's current
// directory; names are found whatever their case on disk; only regular
// files are opened, read-only.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "platform/posix/errno_failures.h"
#include "platform/posix/dos_name_match.h"

namespace posix_port {
namespace {

constexpr uint8_t kDriveC = 2;  // 0 is A:
using pc::dos_error::kInvalidDrive;
using pc::dos_error::kPathNotFound;

uint16_t last_extended_error = 0;

pc::DosStatus failed(const DosFailure& failure) {
  last_extended_error = failure.extended_error;
  return failure.status;
}

pc::DosStatus failed_with_errno(FileStep step) {
  return failed(dos_failure_for_errno(errno, step));
}

pc::DosStatus failed_with_code(uint16_t code) {
  return failed(plain_dos_error(code));
}

std::vector<std::string> directory_entries(int directory) {
  std::vector<std::string> entries;
  const int listing =
      ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return entries;
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return entries;
  }
  while (const dirent* entry = ::readdir(stream))
    entries.emplace_back(entry->d_name);
  ::closedir(stream);
  return entries;
}

// The name on disk in `directory` for the DOS name `wanted`, or nothing.
std::optional<std::string> name_on_disk(int directory,
                                        const std::string& wanted) {
  struct stat found;
  if (::fstatat(directory, wanted.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
    return wanted;
  }
  return match_dos_name(wanted, directory_entries(directory));
}

// The components of a full DOS path on drive C: (the runtime has already
// resolved "." and ".."); nothing for another drive or a path that is not
// full.
std::optional<std::vector<std::string>> path_components(std::string_view path) {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') {
    return std::nullopt;
  }
  if (path[0] != 'C' && path[0] != 'c') return std::nullopt;
  std::vector<std::string> components;
  std::string component;
  for (size_t i = 3; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\') {
      component += path[i];
    } else if (!component.empty()) {
      components.push_back(component);
      component.clear();
    }
  }
  if (components.empty()) return std::nullopt;
  return components;
}

class Directory {
 public:
  Directory() = default;
  ~Directory() {
    if (fd_ != AT_FDCWD) ::close(fd_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  int fd() const { return fd_; }
  // Steps into the subdirectory `name`; false with errno set when it fails.
  bool enter(const std::string& name) {
    const int next =
        ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) return false;
    if (fd_ != AT_FDCWD) ::close(fd_);
    fd_ = next;
    return true;
  }

 private:
  int fd_ = AT_FDCWD;
};

// Files are read from Linux in large blocks: a read of at least
// kDirectReadSize bytes goes straight into the caller's buffer, and smaller
// ones are handed out from a block read ahead, so that reading costs few
// system calls.
constexpr uint16_t kDirectReadSize = 32 * 1024;
constexpr size_t kReadAheadSize = 64 * 1024;
constexpr int kReadAheadSlots = 4;

// All zero at the start, so that no page of them is touched before a file
// is read.
struct ReadAhead {
  bool in_use;
  int fd;
  size_t valid;
  size_t position;
  uint8_t bytes[kReadAheadSize];
};
constinit ReadAhead read_ahead[kReadAheadSlots]{};

ReadAhead* read_ahead_of(int fd) {
  for (ReadAhead& slot : read_ahead) {
    if (slot.in_use && slot.fd == fd) return &slot;
  }
  return nullptr;
}

void start_read_ahead(int fd) {
  for (ReadAhead& slot : read_ahead) {
    if (slot.in_use) continue;
    slot.in_use = true;
    slot.fd = fd;
    slot.valid = 0;
    slot.position = 0;
    return;
  }
}

void end_read_ahead(int fd) {
  if (ReadAhead* slot = read_ahead_of(fd)) slot->in_use = false;
}

// One read from Linux, repeated when a signal interrupts it.
ssize_t read_once(int fd, uint8_t* buffer, size_t count) {
  for (;;) {
    const ssize_t length = ::read(fd, buffer, count);
    if (length >= 0 || errno != EINTR) return length;
  }
}

// Whether another process holds a lock on the file that forbids reading.
bool write_locked_by_another_process(int fd) {
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;  // the whole file
  return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace
}  // namespace posix_port

namespace pc {

uint8_t current_drive() { return posix_port::kDriveC; }

DosStatus current_directory(uint8_t drive, char directory[64]) {
  // 0 is the current drive, 3 is C:.
  if (drive != 0 && drive != posix_port::kDriveC + 1) {
    return posix_port::failed_with_code(posix_port::kInvalidDrive);
  }
  directory[0] = '\0';
  return DosStatus{};
}

DosStatus open_for_reading(const char* path, uint16_t& handle) {
  using namespace posix_port;
  const auto components = path_components(path);
  if (!components) return failed_with_code(kPathNotFound);

  Directory directory;
  for (size_t i = 0; i + 1 < components->size(); ++i) {
    const auto name = name_on_disk(directory.fd(), (*components)[i]);
    if (!name) return failed_with_code(kPathNotFound);
    if (!directory.enter(*name)) {
      return errno == ENOENT || errno == ENOTDIR
                 ? failed_with_code(kPathNotFound)
                 : failed_with_errno(FileStep::Open);
    }
  }
  const auto name = name_on_disk(directory.fd(), components->back());
  if (!name) return failed(dos_failure_for_errno(ENOENT, FileStep::Open));

  // Looked at before opening, so that no device is ever opened.
  struct stat found;
  if (::fstatat(directory.fd(), name->c_str(), &found, 0) != 0) {
    return failed_with_errno(FileStep::Open);
  }
  if (!S_ISREG(found.st_mode)) return failed(not_a_regular_file());

  // Non-blocking, so that a FIFO put in the file's place meanwhile cannot
  // hold the open up.
  const int fd = ::openat(directory.fd(), name->c_str(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed_with_errno(FileStep::Open);
  if (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)) {
    ::close(fd);
    return failed(not_a_regular_file());
  }
  if (write_locked_by_another_process(fd)) {
    ::close(fd);
    return failed(sharing_violation());
  }
  // Of the flags that F_SETFL changes, only O_NONBLOCK was given.
  ::fcntl(fd, F_SETFL, 0);
  handle = static_cast<uint16_t>(fd);
  start_read_ahead(fd);
  return DosStatus{};
}

DosStatus read(uint16_t handle, uint8_t* buffer, uint16_t count,
               uint16_t& got) {
  using namespace posix_port;
  got = 0;
  ReadAhead* ahead = read_ahead_of(handle);
  if (ahead == nullptr) {
    const ssize_t length = read_once(handle, buffer, count);
    if (length < 0) return failed_with_errno(FileStep::Read);
    got = static_cast<uint16_t>(length);
    return DosStatus{};
  }
  if (ahead->position == ahead->valid && count >= kDirectReadSize) {
    const ssize_t length = read_once(handle, buffer, count);
    if (length < 0) return failed_with_errno(FileStep::Read);
    got = static_cast<uint16_t>(length);
    return DosStatus{};
  }
  if (ahead->position == ahead->valid) {
    const ssize_t length = read_once(handle, ahead->bytes, kReadAheadSize);
    if (length < 0) return failed_with_errno(FileStep::Read);
    ahead->valid = static_cast<size_t>(length);
    ahead->position = 0;
  }
  const size_t left = ahead->valid - ahead->position;
  got = static_cast<uint16_t>(left < count ? left : count);
  ::memcpy(buffer, ahead->bytes + ahead->position, got);
  ahead->position += got;
  return DosStatus{};
}

uint16_t file_read_block() { return posix_port::kDirectReadSize; }

DosStatus close(uint16_t handle) {
  posix_port::end_read_ahead(handle);
  // On Linux the descriptor is released even when close reports EINTR.
  if (::close(handle) == 0 || errno == EINTR) return DosStatus{};
  return posix_port::failed_with_errno(posix_port::FileStep::Close);
}

uint16_t extended_error() { return posix_port::last_extended_error; }

// Nothing is ever written, so there is nothing to write back.
void disk_reset() {}

}  // namespace pc
