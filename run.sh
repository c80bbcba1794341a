#!/usr/bin/env bash
# Builds the Linux program when needed and runs it in the example node
# directory: ./run.sh LEVEL   (for example ./run.sh NEWUSER)
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_packages.sh g++ cmake ninja-build
# A build tree not yet made is configured without the tests, which need
# GoogleTest; ./test.sh's configure turns them on in the same tree.
if [ ! -f build/host/build.ninja ]; then
  cmake --preset host -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build --preset host --target moltvane >/dev/null

cd examples
set +e
../build/host/moltvane "$@"
code=$?
set -e
echo "(exit code $code)"
exit "$code"
