"""scripts/install_packages.sh with the real dpkg-query and stand-ins for
id and apt-get (no network, no root needed): quiet when nothing is missing,
the missing packages named before apt-get runs, apt-get's and dpkg's errors
shown and failing the script, how far the install is said as it goes, and
apt-get run again while another program holds one of apt's locks.

Usage: install_packages_test.py SOURCE_DIRECTORY"""

import os
import re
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
# install prints what apt-get and dpkg print for those packages, with
# debconf's notice about apt-utils, and with $HOLD=unpacking holds after it
# starts unpacking the 25th. It fails as apt-get does with
# $APT_INSTALL_FAILS=1 (at once), =fetching (a file is not found) or
# =configuring (dpkg prints $CONFIGURING_FAILS, on apt-get's standard
# output as apt-get passes it on), and `update` fails at once with
# $APT_UPDATE_FAILS set. With $STAND_IN_LOCKED=N the first N runs of
# $STAND_IN_LOCKED_AT (update or install) fail as apt-get does while another
# program holds the lock it needs (N=held: until $HOLD_DIR/released exists).
STAND_INS = {
    "id": """#!/bin/sh
[ "$1" = -u ] && echo "$STAND_IN_UID"
""",
    "apt-get": "#!/bin/bash\n" + HELD + """
echo "$*" >>"$STAND_IN_CALLS"
echo "${LC_ALL:-unset}" >>"$STAND_IN_CALLS.locale"
echo "stand-in apt-get $1" >&2
args=" $* "
packages=()
for arg in "$@"; do
  case "$arg" in -*|install|update|DPkg::*) ;; *) packages+=("$arg") ;; esac
done
for ((i = 1; i <= ${STAND_IN_DEPENDENCIES:-1}; ++i)); do
  packages+=("libdependency$i")
done
mode=$1
[[ $args == *" -s "* ]] && mode=simulation
[[ $args == *" --print-uris "* ]] && mode=uris
if [ "$mode" = "${STAND_IN_LOCKED_AT:-update}" ] && [ -n "${STAND_IN_LOCKED:-}" ]; then
  echo run >>"$STAND_IN_CALLS.$mode"
  locked=0
  if [ "$STAND_IN_LOCKED" = held ]; then
    if [ -e "$HOLD_DIR/released" ]; then
      [ -e "$HOLD_DIR/result" ] || echo released >"$HOLD_DIR/result"
    else
      locked=1
    fi
  elif [ "$(wc -l <"$STAND_IN_CALLS.$mode")" -le "$STAND_IN_LOCKED" ]; then
    locked=1
  fi
  if [ "$locked" -eq 1 ]; then
    lock=/var/lib/apt/lists/
    [ "$mode" = install ] && lock=/var/cache/apt/archives/
    echo "Reading package lists..."
    echo "E: Could not get lock ${lock}lock. It is held by process 967 (apt-get)" >&2
    echo "E: Unable to lock directory $lock" >&2
    exit 100
  fi
fi
if [ "$mode" = simulation ]; then
  for p in "${packages[@]}"; do echo "Inst $p (1.0 Debian:12)"; done
elif [ "$mode" = uris ]; then
  for p in "${packages[@]}"; do
    echo "'http://deb.example/$p.deb' ${p}_1.0_amd64.deb 2000000 MD5Sum:0"
  done
elif [ "$mode" = update ] && [ -n "${APT_UPDATE_FAILS:-}" ]; then
  echo "Reading package lists..."
  echo "E: The repository 'http://deb.example bookworm Release' does not have a Release file." >&2
  exit 100
elif [ "$mode" = update ]; then
  echo "Get:1 http://deb.example bookworm InRelease [151 kB]"
  echo "Fetched 151 kB in 1s (151 kB/s)"
  echo "Reading package lists..."
elif [ "$mode" = install ]; then
  if [ "${APT_INSTALL_FAILS:-}" = 1 ]; then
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
    if [ "${APT_INSTALL_FAILS:-}" = fetching ] && [ "$n" -eq "${#packages[@]}" ]; then
      echo "Err:$n http://deb.example/debian bookworm/main amd64 $p amd64 1.0"
      echo "  404  Not Found [IP: 192.0.2.1 80]"
    else
      echo "Get:$n http://deb.example/debian bookworm/main amd64 $p amd64 1.0 [2000 kB]"
    fi
  done
  if [ "${APT_INSTALL_FAILS:-}" = fetching ]; then
    echo "Fetched 4000 kB in 1s (4000 kB/s)"
    echo "E: Failed to fetch http://deb.example/debian/pool/main/l/$p/${p}_1.0_amd64.deb  404  Not Found [IP: 192.0.2.1 80]" >&2
    echo "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?" >&2
    exit 100
  fi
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
  if [ "${APT_INSTALL_FAILS:-}" = configuring ]; then
    printf "%s" "$CONFIGURING_FAILS"
    echo "E: Sub-process /usr/bin/dpkg returned an error code (1)" >&2
    exit 100
  fi
  for p in "${packages[@]}"; do echo "Setting up $p (1.0) ..."; done
  echo "Processing triggers for man-db (2.11.2-2) ..."
fi
""",
}

# What apt-get passes on from dpkg, as Debian 12 prints it, when the first
# package's configuration fails and the second depends on it: the lines
# that say what failed (marked "!") must show as they are.
A, B = ABSENT
CONFIGURING_FAILS = [
    (" ", "Setting up %s (1.0) ..." % A),
    ("!", "W: Possible missing firmware /lib/firmware/i915/skl_dmc_ver1_27.bin"
          " for module i915"),
    ("!", "E: mkinitramfs failure cpio 141 gzip 1"),
    ("!", "dpkg: error processing package %s (--configure):" % A),
    ("!", " installed %s package post-installation script subprocess "
          "returned error exit status 1" % A),
    ("!", "dpkg: dependency problems prevent configuration of %s:" % B),
    ("!", " %s depends on %s; however:" % (B, A)),
    ("!", "  Package %s is not configured yet." % A),
    (" ", ""),
    ("!", "dpkg: error processing package %s (--configure):" % B),
    ("!", " dependency problems - leaving unconfigured"),
    (" ", "Setting up libdependency1 (1.0) ..."),
    (" ", "Processing triggers for man-db (2.11.2-2) ..."),
    ("!", "Errors were encountered while processing:"),
    ("!", " " + A),
    ("!", " " + B),
]
# And when a file cannot be fetched.
FETCHING_FAILS = [
    "Err:3 http://deb.example/debian bookworm/main amd64 libdependency1 "
    "amd64 1.0",
    "  404  Not Found [IP: 192.0.2.1 80]",
    "E: Failed to fetch http://deb.example/debian/pool/main/l/libdependency1"
    "/libdependency1_1.0_amd64.deb  404  Not Found [IP: 192.0.2.1 80]",
    "E: Unable to fetch some archives, maybe run apt-get update or try with "
    "--fix-missing?",
]
LOCK_ERROR = ("E: Could not get lock /var/lib/apt/lists/lock. It is held by "
              "process 967 (apt-get)")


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

    def run_script(self, packages, uid, **settings):
        """Runs the script with the stand-ins and `settings` in its
        environment; returns what it did and apt-get's calls."""
        scratch, env = self.make_stand_ins(uid)
        calls = env["STAND_IN_CALLS"]
        self.last_calls = calls
        env.update(settings)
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

    def test_apt_get_speaks_english_whatever_the_locale(self):
        """The lines read from apt-get are its English ones: a user's own
        locale does not reach it."""
        done, apt_calls = self.run_script(ABSENT, 0, LANG="de_DE.UTF-8",
                                          LANGUAGE="de", LC_ALL="de_DE.UTF-8")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(self.last_calls + ".locale") as f:
            locales = f.read().splitlines()
        self.assertEqual(len(locales), len(apt_calls), apt_calls)
        self.assertEqual(set(locales), {"C"}, locales)

    def test_apt_get_error_shows_and_fails(self):
        done, _ = self.run_script(ABSENT, 0, APT_INSTALL_FAILS="1")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("E: Failed to fetch http://deb.example/x.deb",
                      done.stderr)

    def test_lines_that_say_what_failed_show_as_they_are(self):
        """apt-get's and dpkg's errors and warnings on apt-get's standard
        output show whole, in their order, and its other lines do not."""
        configuring = [line for mark, line in CONFIGURING_FAILS
                       if mark == "!"]
        for fails, shown, left_out, also_shown in (
                ("configuring", configuring,
                 [line for mark, line in CONFIGURING_FAILS
                  if mark == " " and line],
                 ["E: Sub-process /usr/bin/dpkg returned an error code (1)"]),
                ("fetching", FETCHING_FAILS[:2],
                 ["Get:1 http://deb.example/debian bookworm/main amd64 %s "
                  "amd64 1.0 [2000 kB]" % A], FETCHING_FAILS[2:])):
            with self.subTest(fails=fails):
                done, _ = self.run_script(
                    ABSENT, 0, APT_INSTALL_FAILS=fails,
                    CONFIGURING_FAILS="".join(
                        line + "\n" for _, line in CONFIGURING_FAILS))
                self.assertNotEqual(done.returncode, 0)
                lines = done.stderr.splitlines()
                self.assertEqual([line for line in lines if line in shown],
                                 shown, done.stderr)
                for line in also_shown:
                    self.assertIn(line, lines)
                for line in left_out:
                    self.assertNotIn(line, lines)

    def test_runs_apt_get_again_while_a_lock_is_held(self):
        """A lock's error is left out, and one line says the script waits;
        the run that gets the lock goes on as usual."""
        for locked_at, real_run, lock in (
                ("update", "update ", "/var/lib/apt/lists/lock"),
                ("install", "install -y ", "/var/cache/apt/archives/lock")):
            with self.subTest(locked_at=locked_at):
                done, apt_calls = self.run_script(
                    ABSENT, 0, STAND_IN_LOCKED="3",
                    STAND_IN_LOCKED_AT=locked_at)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(len([call for call in apt_calls
                                      if call.startswith(real_run)]), 4,
                                 apt_calls)
                lines = done.stderr.splitlines()
                waiting = [line for line in lines if "waiting" in line]
                self.assertEqual(waiting, [
                    "    apt-get %s: waiting up to 600 s for another program "
                    "to let go of %s" % (locked_at, lock)], done.stderr)
                self.assertFalse(any("Could not get lock" in line or
                                     "Unable to lock" in line
                                     for line in lines), done.stderr)
                self.assertIn("    apt-get: setting up package 3 of 3", lines)

    def test_gives_up_when_the_lock_stays_held(self):
        done, apt_calls = self.run_script(ABSENT, 0, STAND_IN_LOCKED="1000",
                                          APT_LOCK_WAIT_SECONDS="2")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(LOCK_ERROR, done.stderr.splitlines())
        self.assertGreater(len(apt_calls), 1, apt_calls)
        self.assertTrue(all(call.startswith("update") for call in apt_calls),
                        apt_calls)

    def test_another_error_is_not_waited_for(self):
        done, apt_calls = self.run_script(ABSENT, 0, APT_UPDATE_FAILS="1")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("E: The repository 'http://deb.example bookworm "
                      "Release' does not have a Release file.",
                      done.stderr.splitlines())
        self.assertNotIn("waiting", done.stderr)
        self.assertEqual(apt_calls, ["update -q"])

    def test_says_every_ten_seconds_that_it_still_waits(self):
        """The lock is let go only when the script has said that it still
        waits."""
        scratch, env = self.make_stand_ins(0)
        env.update(STAND_IN_LOCKED="held", APT_LOCK_WAIT_SECONDS="60")
        code, err, released = run_holding(
            ["bash", SCRIPT] + ABSENT, None, scratch, env, stream="stderr",
            wanted=lambda line: line.startswith(
                "    apt-get update: still waiting for "
                "/var/lib/apt/lists/lock ("))
        self.assertEqual(code, 0, err)
        self.assertTrue(released, err)
        waited = re.findall(r"^    apt-get update: still waiting for "
                            r"\S+ \(([0-9]+) s\)$", err, re.MULTILINE)
        self.assertTrue(waited and int(waited[0]) >= 10, err)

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
