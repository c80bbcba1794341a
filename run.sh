#!/usr/bin/env bash
# Builds the Linux program when needed and runs it in the example node
# directory: ./run.sh LEVEL   (for example ./run.sh NEWUSER)
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_packages.sh g++ cmake ninja-build libgtest-dev
if [ ! -x build/host/moltvane ]; then
  cmake --preset host >/dev/null
fi
cmake --build --preset host --target moltvane >/dev/null

cd examples
set +e
../build/host/moltvane "$@"
code=$?
set -e
echo "(exit code $code)"
exit "$code"
