#include "tests/posix/tmux_pane.h"

#include <stdio.h>
#include <sys/wait.h>

#include <sstream>
#include <thread>

#include "tests/posix/program_run.h"

namespace moltvane_test {
namespace {

// Runs a shell command; its standard output, or "" when it failed.
std::string command_output(const std::string& command, bool* succeeded) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  if (pipe == nullptr) {
    if (succeeded != nullptr) *succeeded = false;
    return output;
  }
  char chunk[4096];
  size_t length;
  while ((length = ::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    output.append(chunk, length);
  }
  // Reading to end of file comes first, so the command cannot block on a full pipe while pclose
  // waits for it.
  const int status = ::pclose(pipe);
  if (succeeded != nullptr) {
    *succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return output;
}

}  // namespace

bool tmux_available() {
  bool succeeded = false;
  command_output("tmux -V 2>/dev/null", &succeeded);
  return succeeded;
}

bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Testing before the deadline check gives the condition one last try after the final sleep.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TmuxPane::TmuxPane(const std::string& state_directory, int columns, int rows,
                   const std::string& script)
    : socket_(state_directory + "/tmux.socket"),
      config_(state_directory + "/tmux.conf") {
  // Must exist before the server starts; a status line would take one of the pane's rows.
  write_file(config_, "set -g status off\n");
  bool succeeded = false;
  // With TMUX unset, the tests also work from inside a tmux session.
  command_output("env -u TMUX tmux -S " + socket_ + " -f " + config_ +
                     " new-session -d -s test -x " + std::to_string(columns) +
                     " -y " + std::to_string(rows) + " 'sh " + script + "'",
                 &succeeded);
  started_ = succeeded;
}

TmuxPane::~TmuxPane() { tmux("kill-server"); }

std::string TmuxPane::tmux(const std::string& arguments) const {
  return command_output(
      "env -u TMUX tmux -S " + socket_ + " " + arguments + " 2>/dev/null",
      nullptr);
}

namespace {

std::vector<std::string> split_rows(const std::string& captured) {
  std::vector<std::string> rows;
  std::istringstream lines(captured);
  std::string line;
  while (std::getline(lines, line)) rows.push_back(line);
  return rows;
}

}  // namespace

std::vector<std::string> TmuxPane::screen() const {
  return split_rows(tmux("capture-pane -p -t test"));
}

std::vector<std::string> TmuxPane::lines() const {
  // -J keeps the blanks at each row's end: they go, as screen() has none.
  std::vector<std::string> rows =
      split_rows(tmux("capture-pane -p -J -t test"));
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

PaneCursor TmuxPane::cursor() const {
  std::istringstream answer(
      tmux("display -p -t test '#{cursor_y} #{cursor_x} #{cursor_flag}'"));
  PaneCursor cursor;
  int visible = 0;
  // "5 0 1" gives row 5, column 0, visible; an empty answer keeps row and column at -1.
  if (answer >> cursor.row >> cursor.column >> visible) {
    cursor.visible = visible != 0;
  }
  return cursor;
}

void TmuxPane::send_keys(const std::string& keys) const {
  // The shell splits the unquoted keys, so "-H 1b 4f 1b" sends three bytes in one command.
  tmux("send-keys -t test " + keys);
}

int TmuxPane::pane_pid() const {
  return std::atoi(tmux("display -p -t test '#{pane_pid}'").c_str());
}

}  // namespace moltvane_test
