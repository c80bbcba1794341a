"""Whether a script's lines reach its reader as they come: a stand-in tool
prints a line and then holds until the test has read that line from the
script's output. A filter that holds lines back (mawk reading a pipe in
blocks, say) hands the line on only when the stand-in has given up
waiting, and the stand-in notes that it was not released."""

import os
import select
import subprocess
import time

# For the stand-ins' shell scripts: `held NAME` returns at once unless
# $HOLD is NAME; then it waits until $HOLD_DIR/released exists (the test
# creates it when it has read the line it waits for), $HOLD_LIMIT tenths
# of a second at most (100 unless set), and adds to $HOLD_DIR/result
# whether it was released or gave up.
HELD = r"""
held() {
  [ "${HOLD:-}" = "$1" ] || return 0
  for _ in $(seq "${HOLD_LIMIT:-100}"); do
    if [ -e "$HOLD_DIR/released" ]; then
      echo released >>"$HOLD_DIR/result"
      return 0
    fi
    sleep 0.1
  done
  echo "timed out" >>"$HOLD_DIR/result"
}
"""

LIMIT_SECONDS = 60


def run_holding(command, line, hold_dir, env, stream="stdout", wanted=None,
                **options):
    """Runs `command` with $HOLD_DIR set, reading `stream` (its standard
    output, or its standard error) as it comes, and releases the stand-in
    as soon as `line` is read whole (or a line for which `wanted` is true).
    Returns the exit code, the text read and whether the stand-in held once
    and was released while it held."""
    if wanted is None:
        def wanted(read_line):
            return read_line == line
    env = dict(env, HOLD_DIR=hold_dir)
    pipes = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    pipes[stream] = subprocess.PIPE
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                               **pipes, **options)
    source = getattr(process, stream)
    read = b""
    released = False
    deadline = time.monotonic() + LIMIT_SECONDS
    while time.monotonic() < deadline:
        ready, _, _ = select.select([source], [], [], 1)
        if not ready:
            continue
        chunk = os.read(source.fileno(), 4096)
        if not chunk:
            break
        read += chunk
        if not released and any(wanted(whole.decode("latin-1"))
                                for whole in read.split(b"\n")[:-1]):
            open(os.path.join(hold_dir, "released"), "w").close()
            released = True
    else:
        process.kill()
    source.close()
    code = process.wait()
    result = os.path.join(hold_dir, "result")
    held_and_released = False
    if os.path.exists(result):
        with open(result) as f:
            held_and_released = f.read().split("\n") == ["released", ""]
    return code, read.decode("latin-1"), held_and_released
