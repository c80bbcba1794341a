"""The end-to-end case table shared with the host tests,
tests/e2e/cases.tsv, and the texts its @BANNER@ and @FIRST_HELP_PAGE@ stand
for, read from the C++ tests' headers in tests/e2e."""

import os
import re

from tests.dos_harness.tree import E2E
from tests.release.release_facts import version

CASES = os.path.join(E2E, "cases.tsv")


def header_texts(header, name):
    """The string literals that `name` is set to in tests/e2e/<header>."""
    with open(os.path.join(E2E, header)) as f:
        found = re.search(r"\b%s\[\] =\s*([^;]*);" % name, f.read())
    if not found:
        raise ValueError("%s: no %s" % (header, name))
    texts = re.findall(r'"([^"]*)"', found.group(1))
    if not texts or any("\\" in text for text in texts):
        raise ValueError("%s: %s is not plain string literals" % (header, name))
    return texts


BANNER_LINE = header_texts("expected_banner.h", "kBannerHead")[0] + version()
ATTRIBUTION_LINE = header_texts("expected_banner.h", "kAttributionLine")[0]
# The banner on a redirected standard output: both lines and two empty ones.
REDIRECTED_BANNER = (BANNER_LINE + "\r\n" + ATTRIBUTION_LINE +
                     "\r\n\r\n\r\n").encode()
# The lines of the first help page on a redirected standard output.
FIRST_HELP_PAGE = "".join(
    line + "\r\n"
    for line in header_texts("expected_help_page.h", "kFirstHelpPage")).encode()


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


def load(path=CASES):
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
                unescape(stdout).replace(b"@BANNER@", REDIRECTED_BANNER)
                .replace(b"@FIRST_HELP_PAGE@", FIRST_HELP_PAGE)))
    return cases
