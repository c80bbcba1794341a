#!/usr/bin/env bash
# Measures the Linux program against reference programs, side by side in one
# run, and prints the figures as ratios: start-up against /bin/true and a
# static empty C program, 64 MB caller files of four shapes against mawk, sed
# and wc -l, and peak memory at 1 MB and 1 GB; then the simulator benchmark;
# then the DOS program's emulated cycles under DOSBox as multiples of the
# hand-written floor, for <NUL >NUL and for the screen
# (benchmarks/measure_dos_cycles.py, which installs DOSBox and nasm). Installs
# and builds what it needs (build/benchmarks). Not part of ./test.sh.
#
# Usage: benchmarks/run_benchmarks.sh [OTHER_MOLTVANE...]
# Further moltvane binaries given (an older build, say) are measured in the
# same runs. Takes a few minutes; needs about 1.1 GB free under TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_packages.sh g++ gcc libc6-dev cmake ninja-build libgtest-dev \
  libbenchmark-dev hyperfine python3 mawk sed coreutils

cmake --preset benchmarks >/dev/null
cmake --build --preset benchmarks --target moltvane moltvane_benchmarks \
  >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gcc -O2 -static -s -o "$work/empty_static" benchmarks/empty.c
gcc -O2 -static -s -o "$work/peak_memory" benchmarks/peak_memory.c

echo "moltvane: build/benchmarks/moltvane, $(stat -c %s build/benchmarks/moltvane) bytes;" \
  "$(nproc) processors: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo
python3 benchmarks/measure_linux_program.py "$work" "$work/empty_static" \
  "$work/peak_memory" build/benchmarks/moltvane "$@"

echo
echo "== The simulator: loading caller files of 16 to 262144 items; passing items in a 32 KB read"
build/benchmarks/benchmarks/moltvane_benchmarks --benchmark_min_time=0.2
echo
# build/dos/MOLTVANE.COM; older builds are compared by giving them to
# measure_dos_cycles.py itself.
python3 benchmarks/measure_dos_cycles.py
