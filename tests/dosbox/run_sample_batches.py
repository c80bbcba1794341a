"""The sample batch files of the BBS archive, run under DOSBox as a board
runs them: the archive unpacked into the node directory C:\\WCWORK\\NODE1,
MVDOOR.COM standing in for each door, and the batch file called from C:\\
with a caller file of the level it tests, of another level, or none. Each
case checks the branch taken (the door that ran, if any, and the screen)
and that nothing waited for a key: a run that waits never ends, and is
stopped after WAIT_LIMIT_SECONDS. One PASS or FAIL line per case.

    run_sample_batches.py [ARCHIVE]   (default build/release/MOLTV12.ZIP)
"""

import concurrent.futures
import os
import sys
import zipfile

from dosbox_session import Screen, Session
from shared_case_table import BANNER_LINE

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build", "dos")
NODE = "WCWORK/NODE1/"
WAIT_LIMIT_SECONDS = 30

MATCH = "Security Levels Match"
NO_MATCH = "Security Levels Do Not Match"
MISSING = "File not found in module MOLTVANE at address "


def other_level(caller):
    """The sample caller file with another level on line 12."""
    lines = caller.split(b"\r\n")
    lines[11] = b"VALIDATED"
    return b"\r\n".join(lines)


class Case:
    """batch: the sample to call; caller: "right", "other" or None (no
    USERINFO.DAT); door: the directory the door ran in, or None; rows:
    screen row -> the text it begins with."""

    def __init__(self, batch, caller, door, rows):
        self.batch = batch
        self.caller = caller
        self.door = door
        self.rows = rows
        self.name = "%s, %s" % (batch, {"right": "caller at its level",
                                        "other": "caller at another level",
                                        None: "no USERINFO.DAT"}[caller])


CASES = [
    Case("DOOR1.BAT", "right", None,
         {5: MATCH, 6: "New users cannot play GALAXY yet."}),
    Case("DOOR1.BAT", "other", "DOORS\\GALAXY", {5: NO_MATCH, 6: ""}),
    Case("DOOR1.BAT", None, None,
         {6: MISSING, 7: "Moltvane gave no verdict: is USERINFO.DAT in "
                         "\\WCWORK\\NODE1?"}),
    Case("LOGIN1.BAT", "right", "DOORS\\QUEST", {5: MATCH, 6: ""}),
    Case("LOGIN1.BAT", "other", None, {5: NO_MATCH, 6: ""}),
    Case("LOGIN1.BAT", None, None, {6: MISSING, 7: ""}),
]


def session_for(case, archive):
    files = {"MVDUMP.COM": os.path.join(BUILD, "MVDUMP.COM"),
             "DOORS/GALAXY/GALAXY.COM": os.path.join(BUILD, "MVDOOR.COM"),
             "DOORS/QUEST/QUEST.COM": os.path.join(BUILD, "MVDOOR.COM")}
    with zipfile.ZipFile(archive) as z:
        for name in z.namelist():
            files[NODE + name] = z.read(name)
    sample = files[NODE + "USERINFO.DAT"]
    if case.caller is None:
        del files[NODE + "USERINFO.DAT"]
    elif case.caller == "other":
        files[NODE + "USERINFO.DAT"] = other_level(sample)
    lines = ["CALL \\WCWORK\\NODE1\\" + case.batch, "\\MVDUMP \\D.TXT"]
    return Session("svga_s3", files, lines, timeout=WAIT_LIMIT_SECONDS)


def run_case(case, archive):
    s = session_for(case, archive).run()
    try:
        if s.timed_out:
            return ["the run waited (%s)" % s.log]
        problems = []
        dump = s.read("D.TXT")
        if dump is None:
            return ["no screen dump; DOSBox said: " + s.log[-500:]]
        screen = Screen(dump)
        if not screen.text(1).startswith(BANNER_LINE):
            problems.append("row 1: %r, no banner" % screen.text(1))
        for row, text in case.rows.items():
            actual = screen.text(row)
            if not (actual.startswith(text) if text else actual == ""):
                problems.append("row %d: %r, expected %r" % (row, actual,
                                                             text))
        ran = s.read("DOORRAN.TXT")
        door = None
        if ran is not None:
            door = ran.decode("latin-1").split("\r\n")[0].partition("=")[2]
        if door != case.door:
            problems.append("door run in %r, expected %r" % (door, case.door))
        return problems
    finally:
        s.cleanup()


def main():
    archive = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        ROOT, "build", "release", "MOLTV12.ZIP")
    needed = [archive] + [os.path.join(BUILD, p)
                          for p in ("MVDUMP.COM", "MVDOOR.COM")]
    missing = [p for p in needed if not os.path.exists(p)]
    if missing:
        print("FAIL sample batches: missing %s (build the dos preset and its "
              "release target)" % ", ".join(missing))
        return 1
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(len(CASES)) as pool:
        outcomes = pool.map(lambda c: (c, run_case(c, archive)), CASES)
        for case, problems in outcomes:
            if problems:
                failed += 1
                print("FAIL sample batch: %s: %s" % (case.name,
                                                     "; ".join(problems)))
            else:
                print("PASS sample batch: %s" % case.name)
    print("sample batches: %d of %d cases passed" % (len(CASES) - failed,
                                                     len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
