#!/usr/bin/env bash
# Runs every test program under valgrind's memcheck, and with them the Linux
# program as the processes the program tests start: any memory error, any
# use of an uninitialised byte, fails. Builds nothing: run it after the host
# preset's build. The program tests run in shards side by side, on the
# program linked with the shared C library (valgrind cannot follow the static
# C library's own start-up).
set -uo pipefail
cd "$(dirname "$0")/.."
if ! command -v valgrind >/dev/null 2>&1; then
  echo "FAIL memcheck: valgrind is not installed (apt-get install valgrind)"
  exit 1
fi
tests=build/host/tests
memcheck=(valgrind -q --vgdb=no --error-exitcode=99 --trace-children=yes
  "--trace-children-skip=*/sh,*/dash,*/bash,*/tmux,*/env,*/stty,*/sleep,*/mv,*/cat")
shards=4

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
names=()
pids=()
start() {
  local name=$1
  shift
  "$@" >"$logs/$name" 2>&1 &
  names+=("$name")
  pids+=("$!")
}
start unit_tests "${memcheck[@]}" "$tests/unit/moltvane_unit_tests"
start dos_reader_tests "${memcheck[@]}" "$tests/unit/moltvane_dos_reader_tests"
start port_tests "${memcheck[@]}" "$tests/posix/posix_port_tests"
for ((shard = 0; shard < shards; ++shard)); do
  start "program_tests_$((shard + 1))_of_$shards" \
    env GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
    MOLTVANE_PROGRAM="$PWD/build/host/tests/moltvane_for_memcheck" \
    "${memcheck[@]}" "$tests/posix/posix_program_tests"
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "PASS memcheck: ${names[$i]}"
  else
    failed=$((failed + 1))
    echo "FAIL memcheck: ${names[$i]}"
    grep -E '^==[0-9]+==|FAILED|Failure' "$logs/${names[$i]}" | head -40
  fi
done
echo "memcheck: $((${#pids[@]} - failed)) of ${#pids[@]} passed"
[ "$failed" -eq 0 ]
