#!/bin/bash
# Tests of the release: the DOS archives, the sample batch files under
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
# From the tree's root, where -m finds the tests' modules; -B: no __pycache__
# is left beside them.
python3 -B -m tests.release.check_archives || status=1
python3 -B -m tests.release.check_command_lines || status=1
python3 -B -m tests.release.run_sample_batches || status=1
python3 -B -m tests.release.check_linux_package || status=1
exit "$status"
