#include "tests/posix/terminal_run.h"

#include <regex>

namespace moltvane_test {
namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

TerminalRun::TerminalRun(int columns, int rows,
                         const std::vector<std::string>& arguments,
                         const std::string& caller_bytes,
                         const std::string& redirection, bool job_control) {
  if (!caller_bytes.empty()) {
    write_file(node_.file("USERINFO.DAT"), caller_bytes);
  }
  std::string command = quoted(program_path());
  for (const std::string& argument : arguments) {
    command += " " + quoted(argument);
  }
  command += " " + std::regex_replace(redirection, std::regex("\\{state\\}"),
                                      state_.path());
  std::string job = command + "\n";
  if (job_control) {
    job = "set -m\n" + command + "\n" + "status=$?\n" + "stty -g > " +
          quoted(state_.file("while_stopped")) + "\n" + "echo $status > " +
          quoted(state_.file("stopped.part")) + "\n" + "mv " +
          quoted(state_.file("stopped.part")) + " " +
          quoted(state_.file("stopped")) + "\n" + "while [ ! -e " +
          quoted(state_.file("go")) + " ]; do sleep 0.02; done\n" +
          "stty \"$(cat " + quoted(state_.file("before")) + ")\"\n" + "fg\n";
  }
  const std::string script = state_.file("run.sh");
  write_file(script, "cd " + quoted(node_.path()) + " || exit 99\n" +
                         "ulimit -c 0\n" + "stty -g > " +
                         quoted(state_.file("before")) + "\n" + job +
                         "echo $? > " + quoted(state_.file("rc.part")) + "\n" +
                         "stty -g > " + quoted(state_.file("after")) + "\n" +
                         "mv " + quoted(state_.file("rc.part")) + " " +
                         quoted(state_.file("rc")) + "\n" + "exec sleep 600\n");
  pane_ = std::make_unique<TmuxPane>(state_.path(), columns, rows, script);
}

}  // namespace moltvane_test
