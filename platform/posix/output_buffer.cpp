#include "platform/posix/output_buffer.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>

namespace posix_port {

namespace {
constinit OutputBuffer standard_output_buffer(1);
}  // namespace

OutputBuffer& standard_output() { return standard_output_buffer; }

void write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      struct pollfd wait_for_room = {fd, POLLOUT, 0};
      if (::poll(&wait_for_room, 1, 1000) <= 0) return;
    } else {
      return;
    }
  }
}

// A signal handler that sees the new length also sees the bytes below it.
void OutputBuffer::publish(size_t length) {
  std::atomic_signal_fence(std::memory_order_release);
  length_ = length;
}

void OutputBuffer::append(const char* data, size_t length) {
  while (length > 0) {
    if (length_ == kSize) send();
    size_t count = kSize - length_;
    if (count > length) count = length;
    for (size_t i = 0; i < count; ++i) bytes_[length_ + i] = data[i];
    publish(length_ + count);
    data += count;
    length -= count;
  }
}

void OutputBuffer::send() {
  if (length_ == 0) return;
  sending_ = true;
  if (fd_ >= 0) write_all(fd_, bytes_, length_);
  length_ = 0;
  sending_ = false;
}

void OutputBuffer::send_from_signal_handler() {
  if (sending_ || fd_ < 0) return;
  write_all(fd_, bytes_, length_);
}

}  // namespace posix_port
