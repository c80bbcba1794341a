#!/usr/bin/env bash
# Runs every test program under valgrind's memcheck, and with them the Linux
# program as the processes the program tests start: any memory error, any
# use of an uninitialised byte, fails. Builds nothing: run it after the host
# preset's build. The program tests run on the program linked with the
# shared C library (valgrind cannot follow the static C library's own
# start-up).
#
# Each test program runs in pieces (GoogleTest shards), as many at once as
# there are processors, at most 6 (as many as ran at once before: the
# longest piece sets the time anyway, since one test alone takes most of a
# minute under valgrind). A PASS or FAIL line ends each piece, as it ends;
# while pieces run, a RUNNING line every few seconds names the test that the
# longest-running piece is in (test.sh shows these lines in place on a
# terminal).
set -uo pipefail
cd "$(dirname "$0")/.."
if ! command -v valgrind >/dev/null 2>&1; then
  echo "FAIL memcheck: valgrind is not installed (apt-get install valgrind)"
  exit 1
fi
tests=build/host/tests
memcheck=(valgrind -q --vgdb=no --error-exitcode=99 --trace-children=yes
  "--trace-children-skip=*/sh,*/dash,*/bash,*/tmux,*/env,*/stty,*/sleep,*/mv,*/cat")
export MOLTVANE_PROGRAM="$PWD/$tests/moltvane_for_memcheck"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -ge 2 ] || jobs=2
[ "$jobs" -le 6 ] || jobs=6
# Seconds between RUNNING lines.
running_every=5

# The pieces: a name, the shard and the number of shards, the program.
names=()
shards=()
programs=()
pieces_of() {
  local name=$1 count=$2 program=$3 shard
  for ((shard = 0; shard < count; ++shard)); do
    names+=("${name}_$((shard + 1))_of_$count")
    shards+=("$shard $count")
    programs+=("$program")
  done
}
pieces_of unit_tests 8 "$tests/unit/moltvane_unit_tests"
pieces_of dos_reader_tests 3 "$tests/unit/moltvane_dos_reader_tests"
pieces_of port_tests 1 "$tests/posix/posix_port_tests"
pieces_of program_tests 6 "$tests/posix/posix_program_tests"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Piece i writes its output to $logs/i and, when it ends, its exit code to
# $logs/i.status.
start() {
  local i=$1 shard count
  read -r shard count <<<"${shards[$i]}"
  (
    GTEST_SHARD_INDEX=$shard GTEST_TOTAL_SHARDS=$count \
      "${memcheck[@]}" "${programs[$i]}" >"$logs/$i" 2>&1
    echo $? >"$logs/$i.tmp"
    mv "$logs/$i.tmp" "$logs/$i.status"
  ) &
  started_at[$i]=$SECONDS
}

started_at=()
running=()
next=0
passed=0
last_said=$SECONDS
while [ "$next" -lt "${#names[@]}" ] || [ "${#running[@]}" -gt 0 ]; do
  while [ "${#running[@]}" -lt "$jobs" ] && [ "$next" -lt "${#names[@]}" ]; do
    start "$next"
    running+=("$next")
    next=$((next + 1))
  done
  sleep 0.2
  still=()
  for i in "${running[@]}"; do
    if [ ! -e "$logs/$i.status" ]; then
      still+=("$i")
    elif [ "$(cat "$logs/$i.status")" -eq 0 ]; then
      passed=$((passed + 1))
      echo "PASS memcheck: ${names[$i]}"
    else
      echo "FAIL memcheck: ${names[$i]}"
      grep -E '^==[0-9]+==|FAILED|Failure' "$logs/$i" | head -40
    fi
  done
  running=("${still[@]}")
  if [ "${#running[@]}" -gt 0 ] && ((SECONDS - last_said >= running_every)); then
    oldest=${running[0]}
    test=$(sed -n 's/^\[ RUN      \] //p' "$logs/$oldest" | tail -n 1)
    echo "RUNNING memcheck: $((next - ${#running[@]})) of ${#names[@]}" \
      "pieces ended; ${names[$oldest]} for" \
      "$((SECONDS - started_at[$oldest])) s${test:+, in $test}"
    last_said=$SECONDS
  fi
done
wait
echo "memcheck: $passed of ${#names[@]} passed"
[ "$passed" -eq "${#names[@]}" ]
