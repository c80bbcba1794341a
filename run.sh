#!/usr/bin/env bash
# Builds the Linux program when needed and runs it in the example node
# directory: ./run.sh LEVEL   (for example ./run.sh NEWUSER). Each step is
# said on standard error before the program takes the screen; the build's
# whole output is kept in build/logs/.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/steps.sh
steps_to 2

scripts/install_packages.sh g++ cmake ninja-build
# A build tree not yet made is configured without the tests, which need
# GoogleTest; ./test.sh's configure turns them on in the same tree.
if [ ! -f build/host/build.ninja ]; then
  run_step "Configuring the Linux build (cmake --preset host -DBUILD_TESTING=OFF)" \
    configure-host "$build_chatter" cmake --preset host -DBUILD_TESTING=OFF
fi
run_step "Building build/host/moltvane (cmake --build --preset host --target moltvane)" \
  build-moltvane "$build_chatter" cmake --build --preset host --target moltvane

step "Running build/host/moltvane${*:+ $*} in examples/"
cd examples
set +e
../build/host/moltvane "$@"
code=$?
set -e
echo "(exit code $code)"
exit "$code"
