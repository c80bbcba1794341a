// Bytes on their way to one file descriptor, gathered so that they go out in
// few writes. The storage is fixed, so that a signal handler can send what
// is waiting.
#pragma once

#include <stddef.h>

namespace posix_port {

// How long a write may wait for a descriptor that has no room (a full pipe
// or socket, a stopped terminal).
enum class RoomWait {
  kWhileReaderLives,  // until there is room or the reader has gone
  kUpToASecond,       // a second for the whole write: in a signal handler,
                      // or with the signals blocked
};

// Sends all of `data`, or gives up when the descriptor cannot take it: an
// error, the reader gone (a pipe's reading end closed, a terminal hung up),
// or no room within the time `wait` allows. Safe in a signal handler.
void write_all(int fd, const char* data, size_t length, RoomWait wait);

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

  // Sends every byte waiting, waiting for room as long as the reader lives.
  void send();

  // For a signal handler that ends the process: sends the bytes waiting,
  // giving the descriptor up to a second to make room, unless the signal
  // came during a send, whose bytes may be partly out already (they are then
  // dropped rather than sent twice).
  void send_from_signal_handler();

 private:
  void publish(size_t length);

  int fd_;
  volatile size_t length_ = 0;
  volatile bool sending_ = false;
  char bytes_[kSize] = {};
};

// Standard output's bytes when it is not the terminal drawn on.
OutputBuffer& standard_output_buffer();

}  // namespace posix_port
