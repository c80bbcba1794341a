"""The end-to-end case table shared with the host tests,
tests/e2e/cases.tsv, and the banner its @BANNER@ stands for."""

import os
import re

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def project_version():
    """The version written once, in the root CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        found = re.search(r"project\(moltvane VERSION ([0-9.]+)", f.read())
    if not found:
        raise ValueError("CMakeLists.txt: no project version")
    return found.group(1)


BANNER_LINE = "Moltvane for Wildcat 3.xx Version " + project_version()
ATTRIBUTION_LINE = "Author and maker: Moltvane developers"
# The banner on a redirected standard output: both lines and two empty ones.
REDIRECTED_BANNER = (BANNER_LINE + "\r\n" + ATTRIBUTION_LINE +
                     "\r\n\r\n\r\n").encode()


def unescape(field):
    """\\r, \\n, \\t, \\\\ and \\xHH escapes into bytes."""
    out = bytearray()
    i = 0
    simple = {"r": 13, "n": 10, "t": 9, "\\": 92}
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            nxt = field[i + 1]
            if nxt in simple:
                out.append(simple[nxt])
                i += 2
                continue
            if nxt == "x" and i + 3 < len(field):
                out.append(int(field[i + 2:i + 4], 16))
                i += 4
                continue
        out.extend(c.encode("latin-1"))
        i += 1
    return bytes(out)


class SharedCase:
    def __init__(self, name, tail, userinfo, exit_code, stdout):
        self.name = name
        self.tail = tail
        self.userinfo = userinfo
        self.exit_code = exit_code
        self.stdout = stdout


def load(path):
    cases = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 5:
                raise ValueError("%s: bad line: %r" % (path, line))
            name, tail, userinfo, exit_code, stdout = fields
            cases.append(SharedCase(
                name, unescape(tail), None if userinfo == "-" else userinfo,
                int(exit_code),
                unescape(stdout).replace(b"@BANNER@", REDIRECTED_BANNER)))
    return cases
