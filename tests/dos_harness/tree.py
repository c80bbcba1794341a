"""Where the DOS tests find the source tree and the DOS build."""

import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# MOLTVANE.COM, its link map and the test helper programs.
DOS_BUILD = os.path.join(ROOT, "build", "dos")
E2E = os.path.join(ROOT, "tests", "e2e")
FIXTURES = os.path.join(E2E, "fixtures")
