#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test:
# the simulator and Linux tests (ctest), the DOS program under DOSBox and
# DOSBox-X, and the release (the DOS archives, their sample batch files
# under DOSBox, the Debian package). A line says each step as it starts and
# each test suite ends with its count; passing cases and build progress are
# left off the screen and kept, with everything else, in build/logs/.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/steps.sh
steps_to 1
started=$SECONDS

scripts/install_packages.sh g++ cmake ninja-build libgtest-dev tmux dosbox \
  python3 valgrind git dpkg-dev lintian groff-base nodejs
# Debian's npm, unless the installed Node.js brings its own.
command -v npm >/dev/null || scripts/install_packages.sh npm

# ctest's summary ("100% tests passed, 0 tests failed out of 974") said as
# the other suites say theirs, each line as it comes.
ctest_counted() {
  ctest --preset host 2>&1 | line_awk '
    /^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$/ {
      print "ctest: " $NF - $4 " of " $NF " tests passed"
      fflush()
      next
    }
    { print; fflush() }'
}
# ctest's per-test lines, its header and its total time.
ctest_chatter='^( +Start +[0-9]+: |Test project |Total Test time|$)|^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$'

run_step "Configuring the Linux build (cmake --preset host)" \
  configure-host "$build_chatter" cmake --preset host
run_step "Building the Linux program and its tests (cmake --build --preset host)" \
  build-host "$build_chatter" cmake --build --preset host
run_step "Building the Debian package (cmake --build --preset host --target package)" \
  package "$build_chatter" cmake --build --preset host --target package
run_step "Configuring the DOS build (cmake --preset dos)" \
  configure-dos "$build_chatter" cmake --preset dos
run_step "Building MOLTVANE.COM and its test programs (cmake --build --preset dos)" \
  build-dos "$build_chatter" cmake --build --preset dos
run_step "Building the DOS archives (cmake --build --preset dos --target release)" \
  release "$build_chatter" cmake --build --preset dos --target release

run_step "Simulator and Linux tests (ctest --preset host)" \
  ctest "$ctest_chatter" ctest_counted
run_step "The test programs under valgrind (tests/memcheck.sh)" \
  memcheck "$passing_cases" tests/memcheck.sh
run_step "MOLTVANE.COM under DOSBox (tests/dosbox/run_dosbox_tests.sh)" \
  dosbox "$passing_cases" tests/dosbox/run_dosbox_tests.sh
run_step "MOLTVANE.COM under DOSBox-X (tests/dosboxx/run_dosboxx_tests.sh)" \
  dosboxx "$passing_cases" tests/dosboxx/run_dosboxx_tests.sh
run_step "The release: archives, the texts' DOS lines and facts, sample batch files, Debian package (tests/release/run_release_tests.sh)" \
  release-tests "$passing_cases" tests/release/run_release_tests.sh

elapsed=$((SECONDS - started))
echo "==> All passed in $((elapsed / 60)) min $((elapsed % 60)) s;" \
  "each step's full output is in build/logs/."
