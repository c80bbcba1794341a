#!/bin/bash
# Tests of the release: the DOS archives, the DOS lines of the shipped texts,
# the facts the texts share with the program, the sample batch files under
# DOSBox, the Linux package. Builds only the second builds that show that
# the bytes repeat: run `cmake --build --preset dos --target release` and
# `cmake --build --preset host --target package` first. Fails (never skips)
# when a tool it needs is missing.
set -u
cd "$(dirname "$0")/../.."
status=0
for tool in python3 dosbox lintian groff dpkg-deb git; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL release: $tool is not installed"
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1
# Each part ends with its count ("...: N of M checks passed"); the last line
# adds them up, and names a part that failed without one.
passed=0
total=0
failed=()
part() {
  local output
  output=$(mktemp)
  # Run from the tree's root as a module of the tests' package: -B leaves
  # no __pycache__ beside the modules; -u gives each line as it comes.
  local module=${1%.py}
  python3 -B -u -m "${module//\//.}" | tee "$output"
  local code=${PIPESTATUS[0]}
  local count
  count=$(sed -n -E 's/^.*: ([0-9]+) of ([0-9]+) [a-z ]*passed$/\1 \2/p' \
    "$output" | tail -n 1)
  rm -f "$output"
  if [ -n "$count" ]; then
    passed=$((passed + ${count% *}))
    total=$((total + ${count#* }))
  fi
  if [ "$code" -ne 0 ]; then
    status=1
    [ -n "$count" ] || failed+=("$(basename "$1") (exit code $code)")
  fi
}
part tests/release/check_archives.py
part tests/release/check_command_lines.py
part tests/release/check_shared_facts.py
part tests/release/run_sample_batches.py
part tests/release/check_linux_package.py
echo "release: $passed of $total checks passed${failed[*]:+; failed without a count: ${failed[*]}}"
exit "$status"
