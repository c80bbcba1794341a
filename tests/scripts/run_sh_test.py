"""run.sh in a copy of the tree (run.sh, scripts/, examples/) with stand-ins
for cmake and dpkg-query: the stand-in build links build/host/moltvane to the
real program. Checked: a progress line on standard error as each step
starts, the program's screen alone on standard output followed by
"(exit code N)", run.sh's own exit code, and a compiler error that shows and
stops it. Run without a controlling terminal, with CI=true and no stdin.

Usage: run_sh_test.py SOURCE_DIRECTORY PROGRAM"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1] if len(sys.argv) > 1 else ""
PROGRAM = sys.argv[2] if len(sys.argv) > 2 else ""

# cmake notes its arguments in $STAND_IN_CALLS. Configuring writes
# build/host/build.ninja; building prints a ninja progress line and links the
# program, or with $BUILD_FAILS prints a compiler error as ninja does (on
# standard output) and fails.
STAND_INS = {
    "cmake": """#!/bin/bash
echo "$*" >>"$STAND_IN_CALLS"
if [ "$1" = --build ]; then
  echo "[1/2] Building CXX object platform/posix/CMakeFiles/moltvane.dir/main.cpp.o"
  if [ -n "${BUILD_FAILS:-}" ]; then
    echo "FAILED: platform/posix/CMakeFiles/moltvane.dir/main.cpp.o"
    echo "platform/posix/main.cpp:7:1: error: 'stray' does not name a type"
    echo "ninja: build stopped: subcommand failed."
    exit 1
  fi
  echo "[2/2] Linking CXX executable platform/posix/moltvane"
  mkdir -p build/host
  ln -sf "$REAL_PROGRAM" build/host/moltvane
else
  echo "-- Configuring done"
  echo "-- Build files have been written to: $PWD/build/host"
  mkdir -p build/host
  touch build/host/build.ninja
fi
""",
    "dpkg-query": """#!/bin/sh
printf 'install ok installed'
""",
}

BUILD_LINE = ("==> Building build/host/moltvane "
              "(cmake --build --preset host --target moltvane)")
CONFIGURE_LINE = "==> Configuring the Linux build (cmake --preset host"
BUILD_CALL = "--build --preset host --target moltvane"
CONFIGURE_CALL = "--preset host"


def steps_and_calls(err, cmake_calls):
    """The step lines of standard error and the cmake calls, each cut to
    the length of what is expected of it: configuring may add options."""
    steps = [line for line in err.splitlines() if line.startswith("==>")]
    return ([line[:len(CONFIGURE_LINE)] if line.startswith(CONFIGURE_LINE)
             else line for line in steps],
            [call[:len(CONFIGURE_CALL)] if call.startswith(CONFIGURE_CALL)
             else call for call in cmake_calls])


def run_line(level):
    return "==> Running build/host/moltvane %s in examples/" % level


class RunShTest(unittest.TestCase):

    def make_tree(self, built):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        tree = os.path.join(scratch.name, "tree")
        os.mkdir(tree)
        shutil.copy2(os.path.join(SOURCE, "run.sh"), tree)
        for part in ("scripts", "examples"):
            shutil.copytree(os.path.join(SOURCE, part),
                            os.path.join(tree, part))
        if built:
            host = os.path.join(tree, "build", "host")
            os.makedirs(host)
            open(os.path.join(host, "build.ninja"), "w").close()
            os.symlink(PROGRAM, os.path.join(host, "moltvane"))
        bin_dir = os.path.join(scratch.name, "bin")
        os.mkdir(bin_dir)
        for name, text in STAND_INS.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        return tree, bin_dir, os.path.join(scratch.name, "calls")

    def run_sh(self, level, built=True, build_fails=False, joined=False):
        """run.sh's exit code, standard output and standard error (both in
        the output when joined), and the stand-in cmake's calls."""
        tree, bin_dir, calls = self.make_tree(built)
        env = dict(os.environ, CI="true", REAL_PROGRAM=PROGRAM,
                   STAND_IN_CALLS=calls,
                   PATH=bin_dir + os.pathsep + os.environ["PATH"])
        if build_fails:
            env["BUILD_FAILS"] = "1"
        done = subprocess.run(
            [os.path.join(tree, "run.sh"), level], cwd=tree, env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT if joined else subprocess.PIPE,
            start_new_session=True, timeout=60)
        cmake_calls = []
        if os.path.exists(calls):
            with open(calls) as f:
                cmake_calls = f.read().splitlines()
        self.tree = tree
        return (done.returncode, done.stdout.decode("latin-1"),
                (done.stderr or b"").decode("latin-1"), cmake_calls)

    def test_progress_lines_then_the_program_and_its_exit_code(self):
        cases = [
            # level, built before, expected exit code, verdict, steps, calls
            ("NEWUSER", True, 1, "Security Levels Match",
             [BUILD_LINE, run_line("NEWUSER")], [BUILD_CALL]),
            ("SYSOP", True, 255, "Security Levels Do Not Match",
             [BUILD_LINE, run_line("SYSOP")], [BUILD_CALL]),
            ("NEWUSER", False, 1, "Security Levels Match",
             [CONFIGURE_LINE, BUILD_LINE, run_line("NEWUSER")],
             [CONFIGURE_CALL, BUILD_CALL]),
        ]
        for level, built, code, verdict, steps, calls in cases:
            with self.subTest(level=level, built=built):
                status, out, err, cmake_calls = self.run_sh(level, built)
                self.assertEqual(status, code, err)
                # Standard error: the step lines in order, and none of the
                # build's progress chatter.
                self.assertEqual(steps_and_calls(err, cmake_calls),
                                 (steps, calls), err)
                self.assertNotIn("[2/2] Linking", err)
                self.assertNotIn("-- Configuring done", err)
                # Standard output: the program's bytes, then the exit code.
                self.assertIn(verdict, out)
                self.assertNotIn("==>", out)
                self.assertTrue(out.endswith("\n(exit code %d)\n" % code),
                                repr(out[-80:]))

    def test_steps_are_said_before_the_program_runs(self):
        status, out, _, _ = self.run_sh("NEWUSER", joined=True)
        self.assertEqual(status, 1, out)
        self.assertLess(out.index(BUILD_LINE), out.index(run_line("NEWUSER")))
        self.assertLess(out.index(run_line("NEWUSER")),
                        out.index("Security Levels Match"))
        self.assertLess(out.index("Security Levels Match"),
                        out.index("(exit code 1)"))

    def test_compiler_error_shows_and_stops_it(self):
        status, out, err, cmake_calls = self.run_sh("NEWUSER", built=False,
                                                    build_fails=True)
        self.assertNotEqual(status, 0)
        self.assertEqual(steps_and_calls(err, cmake_calls)[1],
                         [CONFIGURE_CALL, BUILD_CALL])
        self.assertIn("platform/posix/main.cpp:7:1: error: 'stray' does not "
                      "name a type", err)
        self.assertIn("FAILED: platform/posix/CMakeFiles/moltvane.dir/"
                      "main.cpp.o", err)
        self.assertNotIn(run_line("NEWUSER"), err)
        self.assertNotIn("exit code", out)
        # The whole output is kept in the log the failure line names.
        named = [word for line in err.splitlines() if "build/logs/" in line
                 for word in line.split() if word.startswith("build/logs/")]
        self.assertTrue(named, err)
        with open(os.path.join(self.tree, named[0])) as f:
            self.assertIn("[1/2] Building CXX object", f.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
