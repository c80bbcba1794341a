"""tests/release/run_release_tests.sh with stand-in parts: its last line
adds up the parts' counts, names a part that failed without a count, and
its exit code is non-zero when any part failed.

Usage: release_count_test.py SOURCE_DIRECTORY"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1] if len(sys.argv) > 1 else ""
WRAPPER = "tests/release/run_release_tests.sh"
PARTS = ["tests/release/check_archives.py",
         "tests/release/check_command_lines.py",
         "tests/release/check_shared_facts.py",
         "tests/release/run_sample_batches.py",
         "tests/release/check_linux_package.py"]
# The tools the wrapper looks for before it starts.
TOOLS = ["dosbox", "lintian", "groff", "dpkg-deb", "git"]


def counted(group, passed, total, noun="checks"):
    """A part that prints its count and fails unless all passed."""
    return ("print('PASS %s: one')\nprint('%s: %d of %d %s passed')\n"
            "raise SystemExit(%d)\n" % (group, group, passed, total, noun,
                                        passed != total))


CRASHES = "print('PASS archives: one')\nraise RuntimeError('unzip failed')\n"


class ReleaseCountTest(unittest.TestCase):

    def run_wrapper(self, parts):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        tree = os.path.join(scratch.name, "tree")
        os.makedirs(os.path.join(tree, "tests", "release"))
        shutil.copy2(os.path.join(SOURCE, WRAPPER),
                     os.path.join(tree, WRAPPER))
        for path, text in zip(PARTS, parts):
            os.makedirs(os.path.dirname(os.path.join(tree, path)),
                        exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
        bin_dir = os.path.join(scratch.name, "bin")
        os.mkdir(bin_dir)
        for tool in TOOLS:
            with open(os.path.join(bin_dir, tool), "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(os.path.join(bin_dir, tool), 0o755)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        done = subprocess.run([os.path.join(tree, WRAPPER)], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60)
        return done.returncode, done.stdout.splitlines()

    def test_last_line_adds_up_the_parts(self):
        cases = [
            # parts, exit code zero, last line
            ([counted("archives", 3, 3), counted("lines", 2, 2),
              counted("facts", 3, 3), counted("batches", 4, 4, "runs"),
              counted("package", 1, 1)],
             True, "release: 13 of 13 checks passed"),
            ([counted("archives", 3, 3), counted("lines", 2, 2),
              counted("facts", 3, 3), counted("batches", 3, 4, "runs"),
              counted("package", 1, 1)],
             False, "release: 12 of 13 checks passed"),
            ([CRASHES, counted("lines", 2, 2), counted("facts", 2, 3),
              counted("batches", 4, 4, "runs"), counted("package", 0, 1)],
             False, "release: 8 of 10 checks passed; failed without a count: "
             "check_archives.py (exit code 1)"),
        ]
        for parts, passes, last in cases:
            with self.subTest(last=last):
                status, lines = self.run_wrapper(parts)
                self.assertEqual(status == 0, passes, lines)
                self.assertEqual(lines[-1], last)
                # Every part ran and showed its own lines.
                self.assertEqual(
                    sum(line.startswith("PASS ") for line in lines),
                    len(PARTS))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
