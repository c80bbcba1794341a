"""The line of a run-time error report as the DOS tests expect it, read
from the C++ tests' tests/e2e/expected_report_line.h: "<message> in module
MOLTVANE at address SSSS:OOOO", the place in upper-case hex digits. An
expected text writes the place as @PLACE@, as the cases table does."""

import re

from tests.dos_harness.shared_case_table import header_texts

# " in module MOLTVANE at address "
MODULE = header_texts("expected_report_line.h", "kReportModule")[0]
PLACE = "@PLACE@"
PLACE_PATTERN = "[0-9A-F]{4}:[0-9A-F]{4}"
LINE = re.compile("([^\r\n]*)%s(%s)" % (re.escape(MODULE), PLACE_PATTERN))


def report_line(message, place=PLACE):
    """The report line of `message`, with `place` written as given."""
    return message + MODULE + place


def read_report_line(text):
    """`text` read as a report line with nothing before or after it: its
    message and place ("SSSS:OOOO"), or None when it is none."""
    found = LINE.fullmatch(text)
    return found.groups() if found else None


def matches(expected, actual):
    """Whether `actual` is `expected` with a place where it writes @PLACE@;
    both are texts, or both bytes."""
    place, pattern = PLACE, PLACE_PATTERN
    if isinstance(expected, bytes):
        place, pattern = place.encode(), pattern.encode()
    whole = re.escape(expected).replace(re.escape(place), pattern)
    return re.fullmatch(whole, actual, re.S) is not None
