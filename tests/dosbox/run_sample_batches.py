"""The sample batch files of the BBS archive, and the fail-closed door batch
file that MOLTVANE.DOC shows (as CLOSED.BAT, taken from the manual as a
sysop would copy it), run as a board runs them: the archive unpacked into
the node directory C:\\WCWORK\\NODE1, MVDOOR.COM standing in for each
door, and the batch file called from C:\\ with a caller file of the level
it tests, of another level, or none. Each case
checks the branch taken (the door that ran, if any, and the screen) and
that nothing waited for a key: a run that waits never ends, and is stopped
after WAIT_LIMIT_SECONDS.

Each case runs three ways:
  - under DOSBox, the batch file as shipped, through DOSBox's own shell;
  - under DOSBox and under DOSBox-X with the tail a real COMMAND.COM gives:
    the MOLTVANE line is replaced by MVLAUNCH, which starts MOLTVANE.COM
    with exactly that tail (dos_command_line.py) and the line's
    redirections, and ends with its exit code for the IF ERRORLEVEL lines
    after it. DOSBox's shell drops the blanks that a real shell keeps, so
    only this way shows what a board's DOS does with the line.
One PASS or FAIL line per run.

    run_sample_batches.py [ARCHIVE]   (default build/release/MOLTV12.ZIP)
"""

import concurrent.futures
import os
import sys
import zipfile

from dosbox_session import Screen, Session, parse_result
import dos_command_line
from shared_case_table import BANNER_LINE

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.path.join(ROOT, "build", "dos")
sys.path.insert(0, os.path.join(HERE, "..", "dosboxx"))
import dosboxx_session  # noqa: E402

NODE = "WCWORK/NODE1/"
WAIT_LIMIT_SECONDS = 30

MATCH = "Security Levels Match"
NO_MATCH = "Security Levels Do Not Match"
MISSING = "File not found in module MOLTVANE at address "

# How a case is run: the emulator, and whether the MOLTVANE line gets the
# real shell's tail through MVLAUNCH.
DOSBOX_SHELL = ("DOSBox", False)
REAL_TAIL_DOSBOX = ("DOSBox", True)
REAL_TAIL_DOSBOXX = ("DOSBox-X", True)
WAYS = [DOSBOX_SHELL, REAL_TAIL_DOSBOX, REAL_TAIL_DOSBOXX]
# First in every DOSBox-X batch file: see tests/dosboxx/close_at_end.S.
DOSBOXX_FIRST_LINES = ["MVCLOSE"]


# The fail-closed form of DOOR1.BAT that MOLTVANE.DOC shows: the door runs
# only for a match with VALIDATED or SYSOP.
CLOSED_DOOR = "CLOSED.BAT"


def with_level(caller, level):
    """The sample caller file with `level` on line 12."""
    lines = caller.split(b"\r\n")
    lines[11] = level.encode("ascii")
    return b"\r\n".join(lines)


def closed_door(manual):
    """CLOSED.BAT as a sysop copies it from the manual (CR LF lines), and
    what stops it being copied as it stands."""
    shown = dos_command_line.batch_files_shown(manual.decode("latin-1"))
    forms = [lines for lines in shown
             if "GALAXY" in lines and "MOLTVANE VALIDATED<NUL" in lines]
    if len(forms) != 1:
        return None, ["MOLTVANE.DOC shows %d fail-closed door batch files "
                      "that start at the line's start, not 1" % len(forms)]
    problems = ["%r does not start its line" % line for line in forms[0]
                if line != line.lstrip(" \t")]
    return "\r\n".join(forms[0] + [""]).encode("latin-1"), problems


class Case:
    """batch: the batch file to call; caller: "right" (the sample caller
    file), a level for its line 12, or None (no USERINFO.DAT); door: the
    directory the door ran in, or None; rows: screen row -> the text it
    begins with; exit_code: MOLTVANE's (the last one's)."""

    def __init__(self, batch, caller, door, rows, exit_code):
        self.batch = batch
        self.caller = caller
        self.door = door
        self.rows = rows
        self.exit_code = exit_code
        if caller is None:
            self.name = "%s, no USERINFO.DAT" % batch
        elif caller == "right":
            self.name = "%s, caller at its level" % batch
        else:
            self.name = "%s, caller at level %s" % (batch, caller)


CASES = [
    Case("DOOR1.BAT", "right", None,
         {5: MATCH, 6: "New users cannot play GALAXY yet."}, 1),
    Case("DOOR1.BAT", "VALIDATED", "DOORS\\GALAXY", {5: NO_MATCH, 6: ""},
         255),
    Case("DOOR1.BAT", None, None,
         {6: MISSING, 7: "Moltvane gave no verdict: is USERINFO.DAT in "
                         "\\WCWORK\\NODE1?"}, 0),
    Case("LOGIN1.BAT", "right", "DOORS\\QUEST", {5: MATCH, 6: ""}, 1),
    Case("LOGIN1.BAT", "VALIDATED", None, {5: NO_MATCH, 6: ""}, 255),
    Case("LOGIN1.BAT", None, None, {6: MISSING, 7: ""}, 0),
    # The sample caller is at NEWUSER: no match with either level.
    Case(CLOSED_DOOR, "VALIDATED", "DOORS\\GALAXY", {5: MATCH, 6: ""}, 1),
    Case(CLOSED_DOOR, "SYSOP", "DOORS\\GALAXY", {5: MATCH, 6: ""}, 1),
    Case(CLOSED_DOOR, "right", None, {5: NO_MATCH, 6: ""}, 255),
    Case(CLOSED_DOOR, None, None, {6: MISSING, 7: ""}, 0),
]


def with_real_tail(batch):
    """The batch file with each MOLTVANE line run by MVLAUNCH: the tail as
    a real COMMAND.COM builds it, the line's redirections, and MOLTVANE's
    exit code passed on. None when the file has no MOLTVANE line."""
    lines = batch.split(b"\r\n")
    found = False
    for i, line in enumerate(lines):
        command = dos_command_line.parse(line.decode("latin-1"))
        if command.name.upper() != "MOLTVANE":
            continue
        found = True
        tail = command.tail.encode("latin-1").hex().upper() or "-"
        lines[i] = " ".join(["\\MVLAUNCH \\R.TXT", tail, "/E"] +
                            command.redirections).encode("latin-1")
    return b"\r\n".join(lines) if found else None


def files_for(case, archive, real_tail):
    files = {"MVDUMP.COM": os.path.join(BUILD, "MVDUMP.COM"),
             "MVLAUNCH.COM": os.path.join(BUILD, "MVLAUNCH.COM"),
             "MVCLOSE.COM": os.path.join(BUILD, "MVCLOSE.COM"),
             "DOORS/GALAXY/GALAXY.COM": os.path.join(BUILD, "MVDOOR.COM"),
             "DOORS/QUEST/QUEST.COM": os.path.join(BUILD, "MVDOOR.COM")}
    with zipfile.ZipFile(archive) as z:
        for name in z.namelist():
            files[NODE + name] = z.read(name)
    problems = []
    if case.batch == CLOSED_DOOR:
        files[NODE + CLOSED_DOOR], problems = closed_door(
            files[NODE + "MOLTVANE.DOC"])
    sample = files[NODE + "USERINFO.DAT"]
    if case.caller is None:
        del files[NODE + "USERINFO.DAT"]
    elif case.caller != "right":
        files[NODE + "USERINFO.DAT"] = with_level(sample, case.caller)
    if real_tail and files[NODE + case.batch] is not None:
        files[NODE + case.batch] = with_real_tail(files[NODE + case.batch])
    return files, problems


def run_case(case, way, archive):
    emulator, real_tail = way
    files, problems = files_for(case, archive, real_tail)
    if files[NODE + case.batch] is None:
        return problems or ["no MOLTVANE line in %s" % case.batch]
    lines = ["CALL \\WCWORK\\NODE1\\" + case.batch, "\\MVDUMP \\D.TXT"]
    if emulator == "DOSBox":
        s = Session("svga_s3", files, lines,
                    timeout=WAIT_LIMIT_SECONDS).run()
        if s.timed_out:
            s.cleanup()
            return ["the run waited (%s)" % s.log]
    else:
        s = dosboxx_session.Session("svga_s3", files,
                                    DOSBOXX_FIRST_LINES + lines).run()
        if s.outcome != "done":
            return ["DOSBox-X run %s: %s" % (s.outcome, s.log[-300:])]
    try:
        if real_tail:
            result = s.read("R.TXT")
            if result is None:
                return ["MVLAUNCH left no result: " + s.log[-500:]]
            code = int(parse_result(result)["exit"], 16)
            if code != case.exit_code:
                problems.append("exit code %d, expected %d" % (
                    code, case.exit_code))
        dump = s.read("D.TXT")
        if dump is None:
            return problems + ["no screen dump; the emulator said: " +
                               s.log[-500:]]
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


def way_name(way):
    emulator, real_tail = way
    if real_tail:
        return "%s, the real shell's tail" % emulator
    return "%s's shell" % emulator


def main():
    archive = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        ROOT, "build", "release", "MOLTV12.ZIP")
    needed = [archive] + [os.path.join(BUILD, p) for p in (
        "MVDUMP.COM", "MVDOOR.COM", "MVLAUNCH.COM", "MVCLOSE.COM")]
    needed.append(os.path.join(HERE, "..", "dosboxx", "node_modules",
                               "emulators"))
    missing = [p for p in needed if not os.path.exists(p)]
    if missing:
        print("FAIL sample batches: missing %s (build the dos preset and its "
              "release target; tests/dosboxx/run_dosboxx_tests.sh installs "
              "the emulator)" % ", ".join(missing))
        return 1
    runs = [(case, way) for way in WAYS for case in CASES]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        outcomes = pool.map(lambda r: (r, run_case(r[0], r[1], archive)),
                            runs)
        for (case, way), problems in outcomes:
            name = "%s (%s)" % (case.name, way_name(way))
            if problems:
                failed += 1
                print("FAIL sample batch: %s: %s" % (name,
                                                     "; ".join(problems)))
            else:
                print("PASS sample batch: %s" % name)
    print("sample batches: %d of %d runs passed" % (len(runs) - failed,
                                                    len(runs)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
