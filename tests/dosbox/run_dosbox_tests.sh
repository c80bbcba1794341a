#!/bin/bash
# DOSBox end-to-end tests of build/dos/MOLTVANE.COM. Builds nothing: run
# `cmake --preset dos && cmake --build --preset dos` first. Fails (never
# skips) when DOSBox is missing. Arguments pick the cases whose names hold them.
set -u
if ! command -v dosbox >/dev/null 2>&1; then
  echo "FAIL dosbox: dosbox is not installed (apt-get install dosbox)"
  exit 1
fi
cd "$(dirname "$0")/../.."
# From the tree's root, where -m finds the tests' modules; -B: no __pycache__
# is left beside them.
exec python3 -B -m tests.dosbox.run_dosbox_cases "$@"
