"""tests/memcheck.sh in a copy of the tree whose valgrind and test programs
are stand-ins: every shard of every program runs, once; a PASS or FAIL line
for each piece, the failing one's valgrind lines shown; the count and the
exit code; and while a piece runs long, RUNNING lines that name the test it
is in, before the piece ends.

Usage: memcheck_test.py SOURCE_DIRECTORY"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from held_lines import HELD, run_holding

SOURCE = sys.argv[1] if len(sys.argv) > 1 else ""
PROGRAMS = ["unit/moltvane_unit_tests", "unit/moltvane_dos_reader_tests",
            "posix/posix_port_tests", "posix/posix_program_tests"]

# Notes each run (the program, its shard, the shards) in $CALLS and runs
# the program without the options.
VALGRIND = """#!/bin/bash
while [[ $1 == -* ]]; do shift; done
echo "$(basename "$1") $GTEST_SHARD_INDEX $GTEST_TOTAL_SHARDS" >>"$CALLS"
exec "$@"
"""
# A test program: one test a shard. With $FAILING naming the program and
# shard, a memory error; with $HOLD naming them, the test holds.
PROGRAM = "#!/bin/bash\n" + HELD + """
me="$(basename "$0") $GTEST_SHARD_INDEX"
echo "[ RUN      ] Suite.Test$GTEST_SHARD_INDEX"
held "$me"
if [ "${FAILING:-}" = "$me" ]; then
  echo "==42== Invalid read of size 4"
  exit 99
fi
echo "[       OK ] Suite.Test$GTEST_SHARD_INDEX (1 ms)"
"""


class MemcheckTest(unittest.TestCase):

    def make_tree(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        tree = os.path.join(scratch.name, "tree")
        os.makedirs(os.path.join(tree, "tests"))
        shutil.copy2(os.path.join(SOURCE, "tests", "memcheck.sh"),
                     os.path.join(tree, "tests"))
        written = {os.path.join(scratch.name, "bin", "valgrind"): VALGRIND}
        for program in PROGRAMS:
            written[os.path.join(tree, "build", "host", "tests",
                                 program)] = PROGRAM
        for path, text in written.items():
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.calls = os.path.join(scratch.name, "calls")
        env = dict(os.environ, CALLS=self.calls,
                   PATH=os.path.join(scratch.name, "bin") + os.pathsep +
                   os.environ["PATH"])
        return tree, env

    def shards_run(self):
        """Each program with the shards it ran and the shards' number."""
        runs = {}
        with open(self.calls) as f:
            for line in f.read().splitlines():
                program, shard, total = line.split()
                runs.setdefault(program, []).append((int(shard), int(total)))
        return runs

    def test_every_shard_runs_once_and_each_piece_is_said(self):
        for failing in ("", "moltvane_unit_tests 2"):
            with self.subTest(failing=failing):
                tree, env = self.make_tree()
                env["FAILING"] = failing
                done = subprocess.run(
                    [os.path.join(tree, "tests", "memcheck.sh")], env=env,
                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                    timeout=120)
                lines = done.stdout.splitlines()
                runs = self.shards_run()
                self.assertEqual(sorted(runs), sorted(
                    os.path.basename(p) for p in PROGRAMS))
                for program, shards in runs.items():
                    total = shards[0][1]
                    self.assertEqual(sorted(shards),
                                     [(i, total) for i in range(total)],
                                     program)
                pieces = sum(len(shards) for shards in runs.values())
                said = [line for line in lines
                        if line.startswith(("PASS memcheck: ",
                                            "FAIL memcheck: "))]
                self.assertEqual(len(said), pieces, lines)
                failed = [line for line in said if line.startswith("FAIL")]
                self.assertEqual(len(failed), 1 if failing else 0, lines)
                if failing:
                    self.assertIn("==42== Invalid read of size 4", lines)
                    self.assertNotEqual(done.returncode, 0)
                else:
                    self.assertEqual(done.returncode, 0, done.stdout)
                self.assertEqual(lines[-1], "memcheck: %d of %d passed" % (
                    pieces - len(failed), pieces))

    def test_a_long_piece_is_named_while_it_runs(self):
        tree, env = self.make_tree()
        env.update(HOLD="moltvane_unit_tests 2", HOLD_LIMIT="300")
        code, out, released = run_holding(
            [os.path.join(tree, "tests", "memcheck.sh")],
            None, tree, env, wanted=lambda line: line.startswith(
                "RUNNING memcheck: ") and line.endswith(", in Suite.Test2"))
        self.assertEqual(code, 0, out)
        self.assertTrue(released, "no RUNNING line named the test while it "
                        "ran:\n" + out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
