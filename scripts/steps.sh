# shellcheck shell=bash
# Progress lines for run.sh and test.sh (source it, then call steps_to 1 or
# steps_to 2 for standard output or standard error).
#
# step TITLE prints "==> TITLE". run_step TITLE LOG HIDE COMMAND... prints the
# title, runs the command and keeps its whole output (standard output and
# error) in build/logs/LOG.log; on the screen it leaves out the lines that
# match the extended regular expression HIDE (progress chatter), so errors,
# warnings and failing tests' output still show as they come. On a terminal a
# hidden line shows for a moment in place, so a long step visibly moves. The
# step's exit status is the command's; when it fails a line names the log.
# The caller sets -o pipefail, as run.sh and test.sh do.

# shellcheck disable=SC2034 # (both patterns are for the scripts that source this)
# Hidden: ninja's "[n/N] ..." lines, CMake's "-- " notes, the preset's
# variables, CPack's progress and blank lines.
build_chatter='^(\[[0-9]+/[0-9]+\] |ninja: no work to do|-- |CPack: |Preset CMake variables:$|  [A-Za-z_]+(:[A-Z]+)?=|$)'
# Hidden: the per-case PASS lines of the test suites, and the RUNNING lines
# that say what a long-running part is doing.
passing_cases='^(PASS|RUNNING) '

step_fd=1
# The Python test runners print each line as it comes, also into a pipe.
export PYTHONUNBUFFERED=1
steps_to() {
  step_fd=$1
}

step() {
  echo "==> $*" >&"$step_fd"
}

# awk reading its input a line at a time, so that each line goes on as it
# comes: mawk, Debian's awk, reads a pipe in blocks (fflush() then flushes
# only what a block held) unless run with -W interactive; gawk and the
# others read a pipe as its lines come.
line_awk() {
  if awk -W version 2>/dev/null | grep -q '^mawk '; then
    awk -W interactive "$@"
  else
    awk "$@"
  fi
}

# The awk functions of a status line on a terminal: status() shows the
# current line in place of the one it showed last, say(text) prints a line
# that stays (the status line cleared first), keep() says the current line;
# the status line is cleared at the end. Off a terminal status() shows
# nothing.
status_line_functions='
  function status() {
    if (tty && $0 != "") {
      printf "\r\033[K%s", substr($0, 1, width - 1)
      fflush()
      shown = 1
    }
  }
  function say(text) {
    if (shown) printf "\r\033[K"
    shown = 0
    print text
    fflush()
  }
  function keep() { say($0) }
  END { if (shown) printf "\r\033[K" }'

# status_awk FD PROGRAM [AWK OPTIONS...]: PROGRAM, with the functions above,
# run by line_awk for output on file descriptor FD, each line as it comes.
status_awk() {
  local fd=$1 program=$2 tty=0 width=80
  shift 2
  if [ -t "$fd" ]; then
    tty=1
    width=$(tput cols 2>/dev/null || echo 80)
  fi
  line_awk -v tty="$tty" -v width="$width" "$@" \
    "$status_line_functions $program"
}

# Prints its input but the lines matching $HIDE, each line as it comes; on a
# terminal the hidden ones show for a moment in place.
show_unhidden() {
  HIDE=$1 status_awk "$step_fd" '
    $0 ~ ENVIRON["HIDE"] { status(); next }
    { keep() }'
}

run_step() {
  local title=$1 log=build/logs/$2.log hide=$3
  shift 3
  step "$title"
  mkdir -p build/logs
  local status=0
  "$@" 2>&1 | tee "$log" | show_unhidden "$hide" >&"$step_fd" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "==> FAILED (exit code $status): $title; its full output is in $log" \
      >&"$step_fd"
  fi
  return "$status"
}
