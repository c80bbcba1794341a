// Bytes on their way to one file descriptor, gathered so that they go out in
// few writes. The storage is fixed, so that a signal handler can send what
// is waiting.
#pragma once

#include <stddef.h>

namespace posix_port {

// Sends all of `data`, or gives up when the descriptor cannot take it (an
// error, or no room for a second). Safe in a signal handler.
void write_all(int fd, const char* data, size_t length);

class OutputBuffer {
 public:
  static constexpr size_t kSize = 8192;

  // Bytes for `fd`; -1 drops them.
  explicit constexpr OutputBuffer(int fd) : fd_(fd) {}
  void set_fd(int fd) { fd_ = fd; }

  void append(char byte) {
    if (length_ == kSize) send();
    bytes_[length_] = byte;
    publish(length_ + 1);
  }
  void append(const char* data, size_t length);

  // Sends every byte waiting.
  void send();

  // For a signal handler that ends the process: sends the bytes waiting,
  // unless the signal came during a send, whose bytes may be partly out
  // already (they are then dropped rather than sent twice).
  void send_from_signal_handler();

 private:
  void publish(size_t length);

  int fd_;
  volatile size_t length_ = 0;
  volatile bool sending_ = false;
  char bytes_[kSize] = {};
};

// Standard output's bytes when it is not the terminal drawn on.
OutputBuffer& standard_output();

}  // namespace posix_port
