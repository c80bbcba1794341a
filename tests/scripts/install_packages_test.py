"""scripts/install_packages.sh with the real dpkg-query and stand-ins for
id and apt-get (no network, no root needed): quiet when nothing is missing,
the missing packages named before apt-get runs, and apt-get's errors shown
and failing the script.

Usage: install_packages_test.py SOURCE_DIRECTORY"""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "",
                      "scripts", "install_packages.sh")
# Present on every Debian system (Essential), and two that no archive holds.
PRESENT = ["bash", "coreutils"]
ABSENT = ["moltvane-absent-package-a", "moltvane-absent-package-b"]

# id -u answers $STAND_IN_UID. apt-get notes each call in $STAND_IN_CALLS and
# on standard error; its simulation lists the packages asked for and one
# dependency, 2 MB each; the real install fails when $APT_INSTALL_FAILS is
# set, else it gives debconf's notice about apt-utils.
STAND_INS = {
    "id": """#!/bin/sh
[ "$1" = -u ] && echo "$STAND_IN_UID"
""",
    "apt-get": """#!/bin/bash
echo "$*" >>"$STAND_IN_CALLS"
echo "stand-in apt-get $1" >&2
args=" $* "
packages=()
for arg in "$@"; do
  case "$arg" in -*|install|update) ;; *) packages+=("$arg") ;; esac
done
if [[ $args == *" -s "* ]]; then
  for p in "${packages[@]}" libdependency; do echo "Inst $p (1.0 Debian:12)"; done
elif [[ $args == *" --print-uris "* ]]; then
  for p in "${packages[@]}" libdependency; do
    echo "'http://deb.example/$p.deb' ${p}_1.0_amd64.deb 2000000 MD5Sum:0"
  done
elif [ "$1" = install ]; then
  if [ -n "${APT_INSTALL_FAILS:-}" ]; then
    echo "E: Failed to fetch http://deb.example/x.deb  404  Not Found" >&2
    exit 100
  fi
  echo "debconf: delaying package configuration, since apt-utils is not installed" >&2
  echo "Setting up ${packages[0]} (1.0) ..."
fi
""",
}


class InstallPackagesTest(unittest.TestCase):

    def run_script(self, packages, uid, install_fails=False):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        bin_dir = os.path.join(scratch.name, "bin")
        os.mkdir(bin_dir)
        for name, text in STAND_INS.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        calls = os.path.join(scratch.name, "calls")
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                   STAND_IN_UID=str(uid), STAND_IN_CALLS=calls)
        if install_fails:
            env["APT_INSTALL_FAILS"] = "1"
        done = subprocess.run(["bash", SCRIPT] + packages, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60)
        apt_calls = []
        if os.path.exists(calls):
            with open(calls) as f:
                apt_calls = f.read().splitlines()
        return done, apt_calls

    def test_nothing_missing_says_at_most_one_line(self):
        for uid in (0, 1000):
            with self.subTest(uid=uid):
                done, apt_calls = self.run_script(PRESENT, uid)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertLessEqual(len(done.stderr.splitlines()), 1,
                                     done.stderr)
                self.assertEqual(apt_calls, [])

    def test_missing_as_another_user_names_them_and_fails(self):
        done, apt_calls = self.run_script(PRESENT + ABSENT, 1000)
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(apt_calls, [])
        self.assertIn("Missing Debian packages: " + " ".join(ABSENT),
                      done.stderr)
        self.assertIn("sudo apt-get install " + " ".join(ABSENT), done.stderr)
        self.assertNotIn("bash", done.stderr)

    def test_missing_as_root_named_before_apt_get_runs(self):
        done, apt_calls = self.run_script(PRESENT + ABSENT, 0)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stderr.splitlines()
        naming = [i for i, line in enumerate(lines)
                  if all(name in line for name in ABSENT)]
        first_apt = next(i for i, line in enumerate(lines)
                         if line.startswith("stand-in apt-get"))
        self.assertTrue(naming and naming[0] < first_apt, done.stderr)
        self.assertNotIn("bash", lines[naming[0]])
        # The simulation's three packages of 2 MB each.
        self.assertTrue(any("3 packages" in line and "6 MB" in line
                            for line in lines), done.stderr)
        self.assertNotIn("debconf: delaying", done.stderr)
        installs = [call for call in apt_calls
                    if call.startswith("install") and " -y " in call]
        self.assertEqual(len(installs), 1, apt_calls)
        self.assertTrue(installs[0].endswith(" ".join(ABSENT)), installs)
        self.assertEqual(apt_calls[0], "update -qq")

    def test_apt_get_error_shows_and_fails(self):
        done, _ = self.run_script(ABSENT, 0, install_fails=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("E: Failed to fetch http://deb.example/x.deb",
                      done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
