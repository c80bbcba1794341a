#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test:
# the simulator and Linux tests (ctest) and the DOS program under DOSBox and
# DOSBox-X.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_packages.sh g++ cmake ninja-build libgtest-dev tmux dosbox \
  python3 nodejs
# Debian's npm, unless the installed Node.js brings its own.
command -v npm >/dev/null || scripts/install_packages.sh npm

cmake --preset host
cmake --build --preset host
cmake --preset dos
cmake --build --preset dos

ctest --preset host
tests/dosbox/run_dosbox_tests.sh
tests/dosboxx/run_dosboxx_tests.sh
