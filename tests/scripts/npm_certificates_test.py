"""tests/dosboxx/run_dosboxx_tests.sh, in a copy of the tree with stand-ins
for node and npm, hands `npm ci` the system's certificate bundle through
NODE_EXTRA_CA_CERTS where the bundle exists (npm reads no system store, so
without it npm fails behind a TLS proxy that apt-get trusts), and leaves a
value the user set alone.

Usage: npm_certificates_test.py SOURCE_DIRECTORY"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = sys.argv[1] if len(sys.argv) > 1 else ""
SCRIPT = os.path.join("tests", "dosboxx", "run_dosboxx_tests.sh")
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"

# node answers that nothing is installed yet; npm notes the variable and
# fails, which ends the script before it runs any case.
STAND_INS = {
    "node": "#!/bin/sh\nexit 1\n",
    "npm": "#!/bin/sh\nprintf %s \"${NODE_EXTRA_CA_CERTS-unset}\" >\"$SEEN\""
           "\nexit 1\n",
}


class NpmCertificatesTest(unittest.TestCase):

    def npm_sees(self, preset):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        tree = os.path.join(scratch.name, "tree")
        os.makedirs(os.path.join(tree, "tests", "dos_harness"))
        os.makedirs(os.path.join(tree, "tests", "dosboxx"))
        shutil.copy2(os.path.join(SOURCE, SCRIPT), os.path.join(tree, SCRIPT))
        bin_dir = os.path.join(scratch.name, "bin")
        os.mkdir(bin_dir)
        for name, text in STAND_INS.items():
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        seen = os.path.join(scratch.name, "seen")
        env = dict(os.environ, SEEN=seen,
                   PATH=bin_dir + os.pathsep + os.environ["PATH"])
        env.pop("NODE_EXTRA_CA_CERTS", None)
        if preset is not None:
            env["NODE_EXTRA_CA_CERTS"] = preset
        done = subprocess.run([os.path.join(tree, SCRIPT)], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=60)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("FAIL dosboxx: npm ci failed", done.stdout)
        with open(seen) as f:
            return f.read()

    def test_npm_gets_the_system_bundle_or_the_users_own(self):
        system = SYSTEM_BUNDLE if os.access(SYSTEM_BUNDLE, os.R_OK) \
            else "unset"
        for preset, expected in ((None, system),
                                 ("/home/sysop/proxy.pem",
                                  "/home/sysop/proxy.pem")):
            with self.subTest(preset=preset):
                self.assertEqual(self.npm_sees(preset), expected)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
