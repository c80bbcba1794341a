#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test:
# the simulator and Linux tests (ctest), the DOS program under DOSBox and
# DOSBox-X, and the release (the DOS archives, their sample batch files
# under DOSBox, the Debian package).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_packages.sh g++ cmake ninja-build libgtest-dev tmux dosbox \
  python3 valgrind git dpkg-dev lintian groff-base nodejs
# Debian's npm, unless the installed Node.js brings its own.
command -v npm >/dev/null || scripts/install_packages.sh npm

cmake --preset host
cmake --build --preset host
cmake --build --preset host --target package
cmake --preset dos
cmake --build --preset dos
cmake --build --preset dos --target release

ctest --preset host
tests/memcheck.sh
tests/dosbox/run_dosbox_tests.sh
tests/dosboxx/run_dosboxx_tests.sh
tests/release/run_release_tests.sh
