"""The loop of the DOS case runners: the cases picked by the words of the
command line, run side by side, a line for each in the order given
("PASS <label>: <name>", "FAIL <label>: <name>: <problems>", and a
"RESTART <label>: <name>: <why>" line before it for each run that was
started again after the emulator failed by itself), then the count."""

import concurrent.futures
import os
from typing import NamedTuple


class Outcome(NamedTuple):
    """What one case found: its problems, none when it passed, and why each
    of its runs that was started again had to be."""
    problems: list
    restarts: tuple = ()


def picked(cases, words):
    """The cases whose names hold one of `words`; all of them when there
    are no words."""
    if not words:
        return list(cases)
    return [case for case in cases if any(word in case.name for word in words)]


def outcome_of(run, case):
    """`run(case)` as an Outcome; `run` gives one, or the list of problems.
    A check that cannot read what it got fails the case, not the loop."""
    try:
        found = run(case)
    except Exception as e:
        return Outcome(["%s: %s" % (type(e).__name__, e)])
    return found if isinstance(found, Outcome) else Outcome(found)


class Tally:
    """The PASS, FAIL and RESTART lines under `label`, and their count."""

    def __init__(self, label):
        self.label = label
        self.total = 0
        self.failed = 0
        self.restarted = 0

    def record(self, name, problems, restarts=()):
        for restart in restarts:
            self.restarted += 1
            print("RESTART %s: %s: %s" % (self.label, name, restart))
        self.total += 1
        if problems:
            self.failed += 1
            print("FAIL %s: %s: %s" % (self.label, name, "; ".join(problems)))
        else:
            print("PASS %s: %s" % (self.label, name))

    def finish(self, counted, label=None, more=""):
        """Prints "<label>: N of M <counted> passed<more>"; the exit status:
        1 when anything failed."""
        print("%s: %d of %d %s passed%s" % (label or self.label,
                                           self.total - self.failed,
                                           self.total, counted, more))
        return 1 if self.failed else 0


def run_cases(label, cases, run, words=()):
    """Runs `run(case)` for each case picked by `words`, side by side, and
    records each outcome in a Tally under `label`, which it returns for
    more records and the count."""
    tally = Tally(label)
    chosen = picked(cases, words)
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        outcomes = pool.map(lambda case: (case, outcome_of(run, case)),
                            chosen)
        for case, outcome in outcomes:
            tally.record(case.name, outcome.problems, outcome.restarts)
    return tally
