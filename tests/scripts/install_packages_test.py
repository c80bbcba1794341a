"""scripts/install_packages.sh with the real dpkg-query and stand-ins for
id and apt-get (no network, no root needed): quiet when nothing is missing,
the missing packages named before apt-get runs, apt-get's errors shown
and failing the script, and how far the install is said as it goes.

Usage: install_packages_test.py SOURCE_DIRECTORY"""

import os
import subprocess
import sys
import tempfile
import unittest

from held_lines import HELD, run_holding

SCRIPT = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "",
                      "scripts", "install_packages.sh")
# Present on every Debian system (Essential), and two that no archive holds.
PRESENT = ["bash", "coreutils"]
ABSENT = ["moltvane-absent-package-a", "moltvane-absent-package-b"]

# id -u answers $STAND_IN_UID. apt-get notes each call in $STAND_IN_CALLS and
# on standard error; its simulation lists the packages asked for and one
# dependency (or $STAND_IN_DEPENDENCIES of them), 2 MB each; the real
# install fails when $APT_INSTALL_FAILS is set, else it prints what apt-get
# and dpkg print for those packages, with debconf's notice about apt-utils,
# and with $HOLD=unpacking holds after it starts unpacking the 25th.
STAND_INS = {
    "id": """#!/bin/sh
[ "$1" = -u ] && echo "$STAND_IN_UID"
""",
    "apt-get": "#!/bin/bash\n" + HELD + """
echo "$*" >>"$STAND_IN_CALLS"
echo "stand-in apt-get $1" >&2
args=" $* "
packages=()
for arg in "$@"; do
  case "$arg" in -*|install|update|DPkg::*) ;; *) packages+=("$arg") ;; esac
done
for ((i = 1; i <= ${STAND_IN_DEPENDENCIES:-1}; ++i)); do
  packages+=("libdependency$i")
done
if [[ $args == *" -s "* ]]; then
  for p in "${packages[@]}"; do echo "Inst $p (1.0 Debian:12)"; done
elif [[ $args == *" --print-uris "* ]]; then
  for p in "${packages[@]}"; do
    echo "'http://deb.example/$p.deb' ${p}_1.0_amd64.deb 2000000 MD5Sum:0"
  done
elif [ "$1" = update ]; then
  echo "Get:1 http://deb.example bookworm InRelease [151 kB]"
  echo "Fetched 151 kB in 1s (151 kB/s)"
  echo "Reading package lists..."
elif [ "$1" = install ]; then
  if [ -n "${APT_INSTALL_FAILS:-}" ]; then
    echo "E: Failed to fetch http://deb.example/x.deb  404  Not Found" >&2
    exit 100
  fi
  echo "Reading package lists..."
  echo "The following NEW packages will be installed:"
  echo "  ${packages[*]}"
  echo "0 upgraded, ${#packages[@]} newly installed, 0 to remove and 0 not upgraded."
  n=0
  for p in "${packages[@]}"; do
    n=$((n + 1))
    echo "Get:$n http://deb.example/debian bookworm/main amd64 $p amd64 1.0 [2000 kB]"
  done
  echo "Fetched $((2 * n)) MB in 1s ($((2 * n)) MB/s)"
  echo "debconf: delaying package configuration, since apt-utils is not installed" >&2
  n=0
  for p in "${packages[@]}"; do
    n=$((n + 1))
    echo "Selecting previously unselected package $p."
    echo "Preparing to unpack .../${p}_1.0_amd64.deb ..."
    echo "Unpacking $p (1.0) ..."
    [ "$n" -eq 25 ] && held unpacking
  done
  for p in "${packages[@]}"; do echo "Setting up $p (1.0) ..."; done
  echo "Processing triggers for man-db (2.11.2-2) ..."
fi
""",
}


class InstallPackagesTest(unittest.TestCase):

    def make_stand_ins(self, uid):
        """The scratch directory and the environment that puts the
        stand-ins first."""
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
        return scratch.name, env

    def run_script(self, packages, uid, install_fails=False):
        scratch, env = self.make_stand_ins(uid)
        calls = env["STAND_IN_CALLS"]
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
        # Of apt-get's and dpkg's lines, only how far the install is.
        self.assertNotIn("Unpacking", done.stderr)
        self.assertIn("    apt-get: setting up package 3 of 3", lines)
        installs = [call for call in apt_calls
                    if call.startswith("install") and " -y " in call]
        self.assertEqual(len(installs), 1, apt_calls)
        self.assertTrue(installs[0].endswith(" ".join(ABSENT)), installs)
        self.assertEqual(apt_calls[0], "update -q")

    def test_apt_get_error_shows_and_fails(self):
        done, _ = self.run_script(ABSENT, 0, install_fails=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("E: Failed to fetch http://deb.example/x.deb",
                      done.stderr)

    def test_install_says_how_far_it_is_as_it_goes(self):
        scratch, env = self.make_stand_ins(0)
        env.update(STAND_IN_DEPENDENCIES="58", HOLD="unpacking")
        code, err, released = run_holding(
            ["bash", SCRIPT] + ABSENT, "    apt-get: unpacking package 25 of 60",
            scratch, env, stream="stderr")
        self.assertEqual(code, 0, err)
        self.assertTrue(released, "the line came only after apt-get went "
                        "on:\n" + err)
        said = [line for line in err.splitlines()
                if line.startswith("    apt-get: ") and " of " in line]
        self.assertEqual(said, [
            "    apt-get: %s %d of 60" % (what, count)
            for what in ("fetching file", "unpacking package",
                         "setting up package") for count in (25, 50, 60)])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
