"""The tests' Python modules, one package, imported by their place in the
tree (tests.dos_harness.dosbox_session): the scripts run from the tree's
root as `python3 -B -m tests.<folder>.<script>`, as their shell wrappers
run them."""
