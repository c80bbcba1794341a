"""test.sh in a copy of the tree whose build tools (cmake, ctest) and test
suites are stand-ins: a line as each step starts, each suite's count, no
passing cases or build progress on the screen (they are in build/logs/), a
failure's own lines shown, and a failing step stops it with a non-zero exit.
Run with CI=true and no stdin, as continuous integration runs it. And a
step's lines reach the screen while the step runs.

Usage: test_sh_test.py SOURCE_DIRECTORY"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from held_lines import HELD, run_holding

SOURCE = sys.argv[1] if len(sys.argv) > 1 else ""

# Each suite passes two cases, or with $FAILING=its name fails the second.
SUITE = """#!/bin/bash
echo "PASS {name}: first case"
if [ "${{FAILING:-}}" = {name} ]; then
  echo "FAIL {name}: second case: exit code 255, expected 1"
  echo "{name}: 1 of 2 cases passed"
  exit 1
fi
echo "PASS {name}: second case"
echo "{name}: 2 of 2 cases passed"
"""
SUITES = {
    "memcheck": "tests/memcheck.sh",
    "dosbox": "tests/dosbox/run_dosbox_tests.sh",
    "dosboxx": "tests/dosboxx/run_dosboxx_tests.sh",
    "release": "tests/release/run_release_tests.sh",
}

TOOLS = {
    # Configuring and building print what CMake and ninja print; with
    # $FAILING=build the DOS build stops at a compiler error; with
    # $HOLD=build the Linux build prints a warning and holds.
    "cmake": "#!/bin/bash\n" + HELD + """
if [ "$1" = --build ]; then
  echo "[1/2] Building CXX object level_check/CMakeFiles/x.dir/level_check.cpp.o"
  if [ "${HOLD:-}" = build ] && [ "$*" = "--build --preset host" ]; then
    echo "level_check/level_check.cpp:3:5: warning: unused variable 'x'"
    held build
  fi
  if [ "${FAILING:-}" = build ] && [ "$3" = dos ]; then
    echo "FAILED: level_check/CMakeFiles/x.dir/level_check.cpp.o"
    echo "level_check/level_check.cpp:3:5: error: expected ';' before '}' token"
    exit 1
  fi
  echo "[2/2] Linking CXX executable moltvane"
else
  echo "Preset CMake variables:"
  echo
  echo '  CMAKE_BUILD_TYPE="RelWithDebInfo"'
  echo
  echo "-- Configuring done"
fi
""",
    # Two tests; with $FAILING=ctest the second fails with its output; with
    # $HOLD=ctest the first prints a line and holds.
    "ctest": "#!/bin/bash\n" + HELD + """
echo "Test project $PWD/build/host"
echo "    Start 1: unit.first"
if [ "${HOLD:-}" = ctest ]; then
  echo "unit_test.cpp:7: a line of the first test"
  held ctest
fi
echo "1/2 Test #1: unit.first .......................   Passed    0.01 sec"
echo "    Start 2: unit.second"
if [ "${FAILING:-}" = ctest ]; then
  echo "2/2 Test #2: unit.second ......................***Failed    0.01 sec"
  echo "unit_test.cpp:12: Failure: exit code 255, expected 1"
  echo
  echo "50% tests passed, 1 tests failed out of 2"
  echo
  echo "The following tests FAILED:"
  echo "	  2 - unit.second (Failed)"
  exit 8
fi
echo "2/2 Test #2: unit.second ......................   Passed    0.01 sec"
echo
echo "100% tests passed, 0 tests failed out of 2"
echo
echo "Total Test time (real) =   0.02 sec"
""",
    "dpkg-query": "#!/bin/sh\nprintf 'install ok installed'\n",
    "npm": "#!/bin/sh\n",
}

# What each step runs, in order: each has its own progress line.
STEPS = ["cmake --preset host", "cmake --build --preset host",
         "cmake --build --preset host --target package", "cmake --preset dos",
         "cmake --build --preset dos",
         "cmake --build --preset dos --target release", "ctest --preset host"
         ] + list(SUITES.values())


def write_program(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


class TestShTest(unittest.TestCase):

    def make_tree(self):
        """A scratch copy of the tree with the stand-ins; the tree and the
        environment that puts the stand-in tools first."""
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        tree = os.path.join(scratch.name, "tree")
        os.mkdir(tree)
        shutil.copy2(os.path.join(SOURCE, "test.sh"), tree)
        shutil.copytree(os.path.join(SOURCE, "scripts"),
                        os.path.join(tree, "scripts"))
        for name, path in SUITES.items():
            write_program(os.path.join(tree, path), SUITE.format(name=name))
        bin_dir = os.path.join(scratch.name, "bin")
        for name, text in TOOLS.items():
            write_program(os.path.join(bin_dir, name), text)
        env = dict(os.environ, CI="true",
                   PATH=bin_dir + os.pathsep + os.environ["PATH"])
        return tree, env

    def run_test_sh(self, failing=""):
        tree, env = self.make_tree()
        env["FAILING"] = failing
        done = subprocess.run([os.path.join(tree, "test.sh")], cwd=tree,
                              env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60)
        logs = os.path.join(tree, "build", "logs")
        logged = ""
        if os.path.isdir(logs):
            for name in sorted(os.listdir(logs)):
                with open(os.path.join(logs, name)) as f:
                    logged += f.read()
        return done.returncode, done.stdout.splitlines(), logged

    def step_lines(self, lines):
        return [line for line in lines if line.startswith("==> ")]

    def test_every_step_said_and_every_suite_counted(self):
        status, lines, logged = self.run_test_sh()
        self.assertEqual(status, 0, "\n".join(lines))
        steps = self.step_lines(lines)
        # One line for each step, naming what it runs, and a last one.
        self.assertEqual(len(steps), len(STEPS) + 1, steps)
        for line, command in zip(steps, STEPS):
            self.assertIn("(%s)" % command, line)
        # Each suite's count comes after its own step line.
        counts = ["ctest: 2 of 2 tests passed"] + [
            "%s: 2 of 2 cases passed" % name for name in SUITES]
        for count, command in zip(counts, STEPS[-len(counts):]):
            step = next(i for i, line in enumerate(lines)
                        if "(%s)" % command in line)
            self.assertEqual(lines[step + 1], count, lines)
        # Nothing else: no passing case, no build progress, no ctest chatter.
        self.assertEqual(len(lines), len(steps) + len(counts), lines)
        # They are kept in the logs.
        for kept in ("PASS dosbox: first case", "[2/2] Linking",
                     "1/2 Test #1: unit.first", "-- Configuring done"):
            self.assertIn(kept, logged)

    def test_a_failing_step_shows_why_and_stops(self):
        cases = [
            # failing, lines that must show, the step that is not reached
            ("build", ["level_check/level_check.cpp:3:5: error: expected ';' "
                       "before '}' token"], "ctest --preset host"),
            ("ctest", ["unit_test.cpp:12: Failure: exit code 255, expected 1",
                       "ctest: 1 of 2 tests passed",
                       "\t  2 - unit.second (Failed)"], SUITES["memcheck"]),
            ("dosbox", ["FAIL dosbox: second case: exit code 255, expected 1",
                        "dosbox: 1 of 2 cases passed"], SUITES["dosboxx"]),
            ("release", ["FAIL release: second case: exit code 255, "
                         "expected 1", "release: 1 of 2 cases passed"], None),
        ]
        for failing, shown, not_reached in cases:
            with self.subTest(failing=failing):
                status, lines, _ = self.run_test_sh(failing)
                self.assertNotEqual(status, 0, "\n".join(lines))
                for line in shown:
                    self.assertIn(line, lines)
                steps = self.step_lines(lines)
                self.assertIn("build/logs/", steps[-1])
                self.assertFalse(any("All passed" in s for s in steps))
                if not_reached:
                    self.assertFalse(any("(%s)" % not_reached in s
                                         for s in steps), steps)

    def test_a_step_line_shows_while_the_step_runs(self):
        # The build's lines pass one filter (the hidden chatter), ctest's
        # two (its count, then the hidden chatter).
        cases = [("build", "level_check/level_check.cpp:3:5: warning: unused "
                  "variable 'x'"),
                 ("ctest", "unit_test.cpp:7: a line of the first test")]
        for hold, line in cases:
            with self.subTest(hold=hold):
                tree, env = self.make_tree()
                env["HOLD"] = hold
                code, out, released = run_holding(
                    [os.path.join(tree, "test.sh")], line, tree, env,
                    cwd=tree)
                self.assertEqual(code, 0, out)
                self.assertIn(line, out.splitlines())
                self.assertTrue(released, "the line came only after the "
                                "stand-in stopped waiting:\n" + out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
