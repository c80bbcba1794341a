#include "platform/posix/output_buffer.h"

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace posix_port {

namespace {

constinit OutputBuffer handle_1_buffer(1);

// Milliseconds since some fixed point; clock_gettime is safe in a signal
// handler.
int64_t now_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

OutputBuffer& standard_output_buffer() { return handle_1_buffer; }

void write_all(int fd, const char* data, size_t length, RoomWait wait) {
  // A limited wait is one second for the whole of `data`, however often a
  // signal cuts a wait short or a reader takes a few bytes.
  const bool limited = wait == RoomWait::kUpToASecond;
  const int64_t deadline = limited ? now_milliseconds() + 1000 : 0;
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written > 0) {
      data += written;
      length -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // EPIPE (the reader has gone; SIGPIPE is ignored) and any other error:
    // the bytes cannot go.
    if (written == 0 || errno != EAGAIN) return;
    int milliseconds = -1;
    if (limited) {
      const int64_t left = deadline - now_milliseconds();
      if (left <= 0) return;  // no room in time
      milliseconds = static_cast<int>(left);
    }
    struct pollfd room = {fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, milliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;  // no room in time, or the wait failed
    // POLLERR: a pipe's reader has gone; POLLHUP: a terminal or socket has.
    if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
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
  if (fd_ >= 0) write_all(fd_, bytes_, length_, RoomWait::kWhileReaderLives);
  length_ = 0;
  sending_ = false;
}

void OutputBuffer::send_from_signal_handler() {
  if (sending_ || fd_ < 0) return;
  write_all(fd_, bytes_, length_, RoomWait::kUpToASecond);
}

}  // namespace posix_port
