// One run of build/host/moltvane in a real terminal (a tmux pane), for the
// terminal tests: the pane, the run's exit status and the terminal's modes
// before, during a stop and after the run.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/posix/program_run.h"
#include "tests/posix/tmux_pane.h"

namespace moltvane_test {

// One run of the program in a pane: the shell script records the terminal's
// modes before and after the run and the exit status, then idles so that
// the screen and cursor stay as the program left them.
//
// With job control the shell runs the program as a job of its own, as an
// interactive shell does. When the job stops, the script records its status
// and the terminal's modes, waits for continue_job(), puts its own modes
// back (as an interactive shell does when a job stops) and continues the job
// in the foreground (fg).
class TerminalRun {
 public:
  // `redirection` is added to the program's command line, with {state}
  // standing for a directory of the test's own.
  TerminalRun(int columns, int rows, const std::vector<std::string>& arguments,
              const std::string& caller_bytes,
              const std::string& redirection = "", bool job_control = false);

  TmuxPane& pane() { return *pane_; }
  bool ended() const { return std::ifstream(state_.file("rc")).good(); }
  bool wait_for_end() {
    return eventually([&] { return ended(); });
  }
  std::string state_file(const std::string& name) const {
    return read_file(state_.file(name));
  }
  int exit_status() const { return std::stoi(read_file(state_.file("rc"))); }
  bool modes_as_found() const {
    const std::string before = read_file(state_.file("before"));
    return !before.empty() && before == read_file(state_.file("after"));
  }
  // With job control: the job's status once it stopped, -1 until then.
  int stopped_status() const {
    if (!std::ifstream(state_.file("stopped")).good()) return -1;
    return std::stoi(read_file(state_.file("stopped")));
  }
  bool modes_as_found_while_stopped() const {
    const std::string before = read_file(state_.file("before"));
    return !before.empty() && before == read_file(state_.file("while_stopped"));
  }
  void continue_job() const { write_file(state_.file("go"), ""); }
  bool wait_for_row(size_t row, const std::string& text) {
    return eventually([&] {
      const auto rows = pane_->screen();
      return row < rows.size() && rows[row] == text;
    });
  }
  // The program the pane's shell is running.
  pid_t program_pid() const {
    const int shell = pane_->pane_pid();
    const std::string children =
        read_file("/proc/" + std::to_string(shell) + "/task/" +
                  std::to_string(shell) + "/children");
    return std::atoi(children.c_str());
  }

 private:
  TemporaryDirectory node_;
  TemporaryDirectory state_;
  std::unique_ptr<TmuxPane> pane_;
};

}  // namespace moltvane_test
