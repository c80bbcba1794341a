// A real terminal for the tests: a pane of a private tmux server, running
// one shell script, whose screen and cursor the test reads back.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace moltvane_test {

struct PaneCursor {
  int row = -1;     // 0-based
  int column = -1;  // 0-based
  bool visible = false;
};

class TmuxPane {
 public:
  // Starts a server of its own under `state_directory` with a pane of
  // `columns` by `rows` (no status line) running `sh script`.
  TmuxPane(const std::string& state_directory, int columns, int rows,
           const std::string& script);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool started() const { return started_; }
  std::vector<std::string> screen() const;  // one text per row
  // The screen's rows with each row that the terminal wrapped onto the next
  // joined to it: a long line written once is one text.
  std::vector<std::string> lines() const;
  PaneCursor cursor() const;
  // Keys in tmux's names: "F1", "Enter", "C-Up", "x".
  void send_keys(const std::string& keys) const;
  int pane_pid() const;

 private:
  std::string tmux(const std::string& arguments) const;
  std::string socket_;
  std::string config_;
  bool started_ = false;
};

// Whether tmux can be run at all.
bool tmux_available();

// Polls `condition` until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace moltvane_test
