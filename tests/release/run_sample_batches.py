"""The sample batch files of the BBS archive run as a board runs them: the
node directory C:\\WCWORK\\NODE1 holds the caller file that the board wrote
(the archive's sample caller file USERINFO.SMP, as USERINFO.DAT, at the
level a case needs, or misread on purpose), or none; the archive is then
unzipped into it, as MOLTVANE.DOC allows, which must leave that caller
file alone; MVDOOR.COM stands in for each door, and the batch file is
called from C:\\. Each case checks the branch taken (the door that ran, if
any, and the screen) and that nothing waited for a key: a run that waits
never ends, and is stopped after WAIT_LIMIT_SECONDS.

TRY.BAT is the way MOLTVANE.DOC gives to try the program without a board
(copy MOLTVANE.COM and USERINFO.SMP, the sample as USERINFO.DAT, into an
empty directory and run MOLTVANE NEWUSER there): its lines as the manual
shows them, run from the directory the archive was unzipped into.

The callers that Moltvane misreads (a comma in the name, LF line ends,
eleven lines) are at level NEWUSER: DOOR1.BAT, which fails open, lets
them play, and DOOR2.BAT, which fails closed, keeps them out.

Each case runs three ways:
  - under DOSBox, the batch file as shipped, through DOSBox's own shell;
  - under DOSBox and under DOSBox-X with the tail that the measured DOS
    shells give, by the model of their rules (dos_command_line.py):
    each MOLTVANE line is replaced by MVLAUNCH, which starts MOLTVANE.COM
    with exactly that tail and the line's redirections, and ends with its
    exit code for the IF ERRORLEVEL lines after it. DOSBox's shell drops
    the blanks that the DOS shells keep, so only this way shows what a
    board's DOS does with the line.
One PASS or FAIL line per run.

    python3 -B -m tests.release.run_sample_batches [ARCHIVE]

from the tree's root; the archive is build/release/MOLTV12.ZIP unless given.
"""

import os
import re
import sys
import zipfile

from tests.dos_harness import dos_command_line, dosboxx_session
from tests.dos_harness.case_loop import run_cases
from tests.dos_harness.dosbox_session import Screen, Session, parse_result
from tests.dos_harness.launched_case import MATCH, NO_MATCH
from tests.dos_harness.report_line import report_line
from tests.dos_harness.shared_case_table import BANNER_LINE
from tests.dos_harness.tree import DOS_BUILD as BUILD
from tests.dos_harness.tree import ROOT

NODE = "WCWORK/NODE1/"
WAIT_LIMIT_SECONDS = 30

# The row of the report begins so; the place follows.
MISSING = report_line("File not found", place="")

# How a case is run: the emulator, and whether the MOLTVANE line gets the
# measured shells' tail through MVLAUNCH.
DOSBOX_SHELL = ("DOSBox", False)
REAL_TAIL_DOSBOX = ("DOSBox", True)
REAL_TAIL_DOSBOXX = ("DOSBox-X", True)
WAYS = [DOSBOX_SHELL, REAL_TAIL_DOSBOX, REAL_TAIL_DOSBOXX]
# First in every DOSBox-X batch file: see tests/dosboxx/close_at_end.S.
DOSBOXX_FIRST_LINES = ["MVCLOSE"]


SAMPLE_CALLER = "USERINFO.SMP"
CALLER_FILE = "USERINFO.DAT"


def with_level(level):
    """The sample caller file with `level` on line 12."""
    def make(caller):
        lines = caller.split(b"\r\n")
        lines[11] = level.encode("ascii")
        return b"\r\n".join(lines)
    return make


def with_name(name):
    """The sample caller file with `name` on line 1."""
    def make(caller):
        return b"\r\n".join([name.encode("ascii")] +
                             caller.split(b"\r\n")[1:])
    return make


def with_line_feeds(caller):
    """The sample caller file after a Unix editor: LF line ends."""
    return caller.replace(b"\r\n", b"\n")


def first_eleven_lines(caller):
    return b"".join(caller.split(b"\r\n")[i] + b"\r\n" for i in range(11))


# The caller files of the cases: how each is made from the sample, which
# is at level NEWUSER; None: no caller file.
CALLERS = {
    "at level NEWUSER": lambda caller: caller,
    "at level VALIDATED": with_level("VALIDATED"),
    "at level SYSOP": with_level("SYSOP"),
    "at level NEWUSER, a comma in the name": with_name("SMITH, JOHN"),
    "at level NEWUSER, LF line ends": with_line_feeds,
    "at level NEWUSER, eleven lines": first_eleven_lines,
    "no USERINFO.DAT": None,
}
MISREAD = ["at level NEWUSER, a comma in the name",
           "at level NEWUSER, LF line ends", "at level NEWUSER, eleven lines"]


# The manual's steps to try the program, made a batch file.
TRY = "TRY.BAT"


def try_it(manual):
    """TRY.BAT: a CD to the node directory, then the lines of the manual's
    paragraph that copies USERINFO.SMP as USERINFO.DAT; None when there is
    no such paragraph."""
    text = manual.decode("latin-1").replace("\r\n", "\n")
    for paragraph in re.split(r"\n[ \t]*\n", text):
        lines = paragraph.split("\n")
        if all(line.startswith("   ") for line in lines) and any(
                re.match(r"COPY %s \S*\\%s$" % (SAMPLE_CALLER, CALLER_FILE),
                         line.strip()) for line in lines):
            return "\r\n".join(["CD \\WCWORK\\NODE1"] + [
                line.strip() for line in lines] + [""]).encode("latin-1")
    return None


class Case:
    """batch: the batch file to call; caller: a key of CALLERS; door: the
    directory the door ran in, or None; rows: screen row -> the text it
    begins with; exit_code: MOLTVANE's (the last one's); name: what the
    case is, when not its batch file and caller."""

    def __init__(self, batch, caller, door, rows, exit_code, name=None):
        self.batch = batch
        self.caller = caller
        self.door = door
        self.rows = rows
        self.exit_code = exit_code
        if name is None:
            name = "%s, caller %s" % (batch, caller) if CALLERS[caller] \
                else "%s, %s" % (batch, caller)
        self.name = name


GALAXY = "DOORS\\GALAXY"
NO_VERDICT = "Moltvane gave no verdict: is USERINFO.DAT in \\WCWORK\\NODE1?"
SHUT = "Only validated callers play GALAXY."

CASES = [
    Case("DOOR1.BAT", "at level NEWUSER", None,
         {5: MATCH, 6: "New users cannot play GALAXY yet."}, 1),
    Case("DOOR1.BAT", "at level VALIDATED", GALAXY, {5: NO_MATCH, 6: ""},
         255),
    Case("DOOR1.BAT", "no USERINFO.DAT", None, {6: MISSING, 7: NO_VERDICT},
         0),
    Case("LOGIN1.BAT", "at level NEWUSER", "DOORS\\QUEST", {5: MATCH, 6: ""},
         1),
    Case("LOGIN1.BAT", "at level VALIDATED", None, {5: NO_MATCH, 6: ""}, 255),
    Case("LOGIN1.BAT", "no USERINFO.DAT", None, {6: MISSING, 7: ""}, 0),
    # Only a match with VALIDATED or SYSOP opens it; for SYSOP the second
    # MOLTVANE line says "Match".
    Case("DOOR2.BAT", "at level VALIDATED", GALAXY, {5: MATCH, 6: ""}, 1),
    Case("DOOR2.BAT", "at level SYSOP", GALAXY, {5: MATCH, 6: ""}, 1),
    Case("DOOR2.BAT", "at level NEWUSER", None, {5: NO_MATCH, 6: SHUT}, 255),
    Case("DOOR2.BAT", "no USERINFO.DAT", None, {6: MISSING, 7: NO_VERDICT},
         0),
] + [
    # Misread, the NEWUSER caller gets "Do Not Match": DOOR1.BAT opens.
    Case("DOOR1.BAT", caller, GALAXY, {5: NO_MATCH, 6: ""}, 255)
    for caller in MISREAD
] + [
    Case("DOOR2.BAT", caller, None, {5: NO_MATCH, 6: SHUT}, 255)
    for caller in MISREAD
] + [
    # An empty directory: no caller file but the copied sample.
    Case(TRY, "no USERINFO.DAT", None, {5: MATCH, 6: ""}, 1,
         name="the manual's way to try the sample caller file"),
]


def with_real_tail(batch):
    """The batch file with each MOLTVANE line run by MVLAUNCH: the tail as
    the measured shells build it, the line's redirections, and MOLTVANE's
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
    """The files of C:, and what keeps the case from running."""
    files = {"MVDUMP.COM": os.path.join(BUILD, "MVDUMP.COM"),
             "MVLAUNCH.COM": os.path.join(BUILD, "MVLAUNCH.COM"),
             "MVCLOSE.COM": os.path.join(BUILD, "MVCLOSE.COM"),
             "DOORS/GALAXY/GALAXY.COM": os.path.join(BUILD, "MVDOOR.COM"),
             "DOORS/QUEST/QUEST.COM": os.path.join(BUILD, "MVDOOR.COM")}
    with zipfile.ZipFile(archive) as z:
        unzipped = {NODE + name: z.read(name) for name in z.namelist()}
    if NODE + SAMPLE_CALLER not in unzipped:
        return None, ["no %s in the archive" % SAMPLE_CALLER]
    if case.batch == TRY:
        unzipped[NODE + TRY] = try_it(unzipped[NODE + "MOLTVANE.DOC"])
        if unzipped[NODE + TRY] is None:
            return None, ["MOLTVANE.DOC shows no way to try %s as %s" % (
                SAMPLE_CALLER, CALLER_FILE)]
    if NODE + case.batch not in unzipped:
        return None, ["no %s in the archive" % case.batch]
    # The board's caller file first, then the archive unzipped over it.
    make = CALLERS[case.caller]
    if make is not None:
        files[NODE + CALLER_FILE] = make(unzipped[NODE + SAMPLE_CALLER])
    files.update(unzipped)
    if real_tail:
        files[NODE + case.batch] = with_real_tail(files[NODE + case.batch])
    return files, []


def run_case(case, way, archive):
    emulator, real_tail = way
    files, problems = files_for(case, archive, real_tail)
    if problems:
        return problems
    if files[NODE + case.batch] is None:
        return ["no MOLTVANE line in %s" % case.batch]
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
        return "%s, the measured shells' tail" % emulator
    return "%s's shell" % emulator


class BatchRun:
    """A case run one way, named for both."""

    def __init__(self, case, way):
        self.case = case
        self.way = way
        self.name = "%s (%s)" % (case.name, way_name(way))


def main():
    archive = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        ROOT, "build", "release", "MOLTV12.ZIP")
    needed = [archive] + [os.path.join(BUILD, p) for p in (
        "MVDUMP.COM", "MVDOOR.COM", "MVLAUNCH.COM", "MVCLOSE.COM")]
    needed.append(dosboxx_session.EMULATOR)
    missing = [p for p in needed if not os.path.exists(p)]
    if missing:
        print("FAIL sample batches: missing %s (build the dos preset and its "
              "release target; tests/dosboxx/run_dosboxx_tests.sh installs "
              "the emulator)" % ", ".join(missing))
        return 1
    runs = [BatchRun(case, way) for way in WAYS for case in CASES]
    tally = run_cases("sample batch", runs,
                      lambda r: run_case(r.case, r.way, archive))
    return tally.finish("runs", label="sample batches")


if __name__ == "__main__":
    sys.exit(main())
