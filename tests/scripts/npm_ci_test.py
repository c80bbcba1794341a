"""tests/dosboxx/run_dosboxx_tests.sh's `npm ci`, in a copy of the tree with
stand-ins for node and npm. npm gets the certificate bundle
($SYSTEM_CA_CERTIFICATES, the system's unless set) through
NODE_EXTRA_CA_CERTS where the bundle exists (npm reads no system store, so
without it npm fails behind a TLS proxy that apt-get trusts), and a value
the user set stays. While npm runs, a line says so every 10 s; npm's
errors show, and when it fails its exit code is named.

Usage: npm_ci_test.py SOURCE_DIRECTORY"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from held_lines import HELD, run_holding

SOURCE = sys.argv[1] if len(sys.argv) > 1 else ""
SCRIPT = os.path.join("tests", "dosboxx", "run_dosboxx_tests.sh")

# node answers that nothing is installed yet. npm notes the variable in
# $SEEN, prints its summary and (with $HOLD=npm) holds, then prints an
# error and fails with $NPM_EXIT (1 unless set), which ends the script
# before it runs any case.
STAND_INS = {
    "node": "#!/bin/sh\nexit 1\n",
    "npm": "#!/bin/bash\n" + HELD + """
printf %s "${NODE_EXTRA_CA_CERTS-unset}" >"$SEEN"
echo "added 1 package in 3s"
held npm
echo "npm ERR! code E404" >&2
exit "${NPM_EXIT:-1}"
""",
}
USERS_OWN = "/home/sysop/proxy.pem"


class NpmCiTest(unittest.TestCase):

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name
        tree = os.path.join(self.scratch, "tree")
        os.makedirs(os.path.join(tree, "tests", "dos_harness"))
        os.makedirs(os.path.join(tree, "tests", "dosboxx"))
        self.script = os.path.join(tree, SCRIPT)
        shutil.copy2(os.path.join(SOURCE, SCRIPT), self.script)
        bin_dir = os.path.join(self.scratch, "bin")
        os.mkdir(bin_dir)
        for name, text in STAND_INS.items():
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        self.seen = os.path.join(self.scratch, "seen")
        self.bundle = os.path.join(self.scratch, "ca-certificates.crt")
        with open(self.bundle, "w") as f:
            f.write("-----BEGIN CERTIFICATE-----\n")
        self.env = dict(os.environ, SEEN=self.seen,
                        PATH=bin_dir + os.pathsep + os.environ["PATH"])
        self.env.pop("NODE_EXTRA_CA_CERTS", None)
        self.env.pop("HOLD", None)

    def run_script(self, **settings):
        done = subprocess.run([self.script], env=dict(self.env, **settings),
                              stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60)
        self.assertNotEqual(done.returncode, 0)
        return done

    def test_npm_gets_the_bundle_or_the_users_own(self):
        missing = os.path.join(self.scratch, "no-such-bundle.crt")
        for preset, bundle, expected in (
                (None, self.bundle, self.bundle),
                (None, missing, "unset"),
                (USERS_OWN, self.bundle, USERS_OWN)):
            with self.subTest(preset=preset, bundle=bundle):
                settings = {"SYSTEM_CA_CERTIFICATES": bundle}
                if preset is not None:
                    settings["NODE_EXTRA_CA_CERTS"] = preset
                self.run_script(**settings)
                with open(self.seen) as f:
                    self.assertEqual(f.read(), expected)

    def test_npm_failing_shows_its_errors_and_exit_code(self):
        done = self.run_script(NPM_EXIT="7")
        self.assertIn("npm ERR! code E404", done.stderr.splitlines())
        self.assertNotIn("added 1 package", done.stdout)
        self.assertIn("FAIL dosboxx: npm ci failed (exit code 7) in ",
                      done.stdout)

    def test_says_every_ten_seconds_that_npm_still_runs(self):
        """npm ends only when the script has said that it still runs."""
        code, out, released = run_holding(
            [self.script], None, self.scratch,
            dict(self.env, HOLD="npm", HOLD_LIMIT="600"),
            wanted=lambda line: line.startswith(
                "dosboxx: npm ci still running ("))
        self.assertNotEqual(code, 0)
        self.assertTrue(released, out)
        running = re.findall(r"^dosboxx: npm ci still running \(([0-9]+) s\)$",
                             out, re.MULTILINE)
        self.assertTrue(running and int(running[0]) >= 10, out)
        self.assertIn("FAIL dosboxx: npm ci failed (exit code 1) in ", out)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
