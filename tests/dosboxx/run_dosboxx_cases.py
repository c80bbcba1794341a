"""MOLTVANE.COM under DOSBox-X, a second DOS beside DOSBox 0.74, for what
DOSBox 0.74 cannot show: CPUs older than the 386, MCGA, an EGA at 43 rows,
MDA, a resident Hercules driver, and a NUL device that reports the end of
input. The shared case table runs here too, so that two DOS implementations
agree on the same bytes. The cases are those of the DOSBox tests' case
model, with its checks; only the emulator differs. One PASS or FAIL line
per case, a RESTART line for every run started again after the emulator
failed by itself; the exit status is 1 when any case fails.

    python3 -B -m tests.dosboxx.run_dosboxx_cases [WORD...]

from the tree's root: the cases whose names hold a WORD, or every case."""

import os
import sys

from tests.dos_harness import dosboxx_session, shared_case_table
from tests.dos_harness.case_loop import Outcome, run_cases
from tests.dos_harness.code_place import CodeMap
from tests.dos_harness.dosbox_session import Screen, parse_result
from tests.dos_harness.launched_case import (BUILD, FIXTURES, PROGRAMS,
                                             VERDICT_SCREEN, Case,
                                             check_screen, run_case)

# Helpers of this folder: all but MVPROBE run on an 8086.
OWN_PROGRAMS = ["MVPROBE.COM", "MV86RUN.COM", "MV86MODE.COM", "MVVIDEO.COM",
                "MVCLOSE.COM"]
# First in every batch file: see close_at_end.S.
FIRST_LINES = ["MVCLOSE"]
REFUSAL = "Moltvane needs a 386 or later"


def own_files():
    return {name: os.path.join(BUILD, name) for name in OWN_PROGRAMS}


class XCase:
    """A Case of the case model run on DOSBox-X. `before`: batch lines ahead of
    the case's own; `probe` checks the values MVPROBE writes to P.TXT after
    them (a function giving a list of problems)."""

    def __init__(self, case, before=(), probe=None):
        self.case = case
        self.name = case.name
        self.before = list(before)
        self.probe = probe

    def run(self, code_map):
        sessions = []

        def on_dosboxx(session):
            lines = FIRST_LINES + self.before + session.lines
            if self.probe:
                lines.append("MVPROBE P.TXT")
            x = dosboxx_session.Session(
                session.machine, dict(session.files, **own_files()), lines)
            sessions.append(x)
            return x.run()

        problems = run_case(self.case, code_map, on_dosboxx)
        x = sessions[0]
        if x.outcome != "done":
            problems.insert(0, "DOSBox-X run %s" % x.outcome)
        elif self.probe:
            probe = x.read("P.TXT")
            if probe is None:
                problems.append("no P.TXT")
            else:
                problems.extend(self.probe(parse_result(probe)))
        return Outcome(problems, x.restarts)


def table_cases():
    """The shared table's cases, with standard input from NUL as the table
    says: DOSBox-X's NUL reports the end of input, as DOS does."""
    for c in shared_case_table.load():
        yield XCase(Case("table:" + c.name, c.tail, userinfo=c.userinfo,
                         setup="", stdin="NUL", stdout_file=True,
                         exit_code=c.exit_code, stdout=c.stdout,
                         hook={"int24_restored": True}))


def help_page_1_screen():
    """Page 1 on the screen, from the shared table's redirected bytes of the
    same page: one row per line from row 1, the prompt at row 23, column
    30, every other row blank."""
    case = next(c for c in shared_case_table.load()
                if c.name == "help_question")
    lines = case.stdout.decode("latin-1").split("\r\n")
    assert lines[-2:] == ["Press any key", ""], lines[-2:]
    screen = {row: "" for row in range(1, 26)}
    for row, text in enumerate(lines[:-2], start=1):
        screen[row] = text.rstrip(" ")
    screen[23] = " " * 29 + "Press any key"
    return screen


def resident_calls(key, least):
    """A probe check: MVVIDEO answered at least `least` calls of a kind."""
    def check(values):
        if key not in values:
            return ["MVVIDEO is not resident"]
        if int(values[key], 16) < least:
            return ["%s=%s, expected at least %d" % (key, values[key],
                                                     least)]
        return []
    return check


def bios_rows(expected):
    """A probe check: what the BIOS says of the rows, in both places."""
    def check(values):
        problems = []
        for key in ("font_dl", "bios_rows"):
            if int(values[key], 16) != expected - 1:
                problems.append("%s=%s: the BIOS does not report %d rows" % (
                    key, values[key], expected))
        return problems
    return check


def screen_cases():
    page_1 = help_page_1_screen()
    return [
        XCase(Case("help: stdin NUL ends the first wait", b" ?", stdin="NUL",
                   keys="2571", exit_code=0, screen=page_1, cursor=(24, 1),
                   shape=0x0D0E, keys_left=[0x2571])),
        # DOSBox-X's MCGA: display combination code 0Ch, analogue colour.
        XCase(Case("machine=mcga: verdict in the colour text mode found",
                   b" 100", machine="mcga", setup="F C=0A05 S=0607",
                   exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1),
                   shape=0x0607, mode=3, columns=80, rows=25)),
        XCase(Case("machine=mcga: graphics mode 13h at the start: 40-column "
                   "colour text mode", b" 100", machine="mcga", setup="M=13",
                   exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1),
                   shape=0x0707, mode=1, columns=40, rows=25)),
        # The same MCGA with the BIOS's answer made 0Bh, the monochrome
        # analogue monitor: MCGA has no mode 7, so a colour mode again.
        XCase(Case("machine=mcga, monochrome monitor: a colour text mode, "
                   "never mode 7", b" 100", machine="mcga", setup="M=13",
                   exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1), mode=1,
                   columns=40, rows=25),
              before=["MVVIDEO D=0B"],
              probe=resident_calls("resident_combination_calls", 1)),
        # DOSBox-X's EGA reports the 43 rows of the 8x8 font through INT 10h
        # 1130h; every one of them is cleared.
        XCase(Case("machine=ega: 43 rows", b" 100", machine="ega",
                   setup="L50 F C=0A05 S=0607", exit_code=1,
                   screen=VERDICT_SCREEN, cursor=(6, 1), shape=0x0607,
                   mode=3, columns=80, rows=43),
              probe=bios_rows(43)),
        XCase(Case("machine=mda: mode 7 at B000h", b" 100", machine="mda",
                   setup="F C=0A05 S=0B0C", exit_code=1,
                   screen=VERDICT_SCREEN, cursor=(6, 1), shape=0x0B0C,
                   mode=7, columns=80, rows=25)),
        XCase(Case("machine=mda: hidden cursor comes back as 12..12",
                   b" 100", machine="mda", setup="F C=0A05 S=2000",
                   exit_code=1, screen=VERDICT_SCREEN, shape=0x0C0C,
                   mode=7)),
        # A Hercules driver answers INT 10h EFh: the program asks it on a
        # monochrome adapter and keeps to mode 7.
        XCase(Case("machine=hercules with a Hercules driver: mode 7",
                   b" 100", machine="hercules", setup="F C=0A05 S=0B0C",
                   exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1),
                   shape=0x0B0C, mode=7, columns=80, rows=25),
              before=["MVVIDEO H"],
              probe=resident_calls("resident_hercules_calls", 1)),
    ]


class OldCpuCase:
    """MOLTVANE.COM on a CPU older than the 386, run by MV86RUN (8086
    code): on the screen under a line of the batch file's, then with
    standard output redirected to a file."""

    def __init__(self, cputype):
        self.cputype = cputype
        self.name = "cputype=%s: the one-line refusal, exit code 0" % cputype

    def run(self, code_map):
        files = dict(own_files())
        files["MOLTVANE.COM"] = os.path.join(BUILD, "MOLTVANE.COM")
        files["USERINFO.DAT"] = os.path.join(FIXTURES, "caller_100.dat")
        # MV86MODE blanks the screen: the shell's CLS sends an escape
        # sequence through DOS, on which this DOSBox-X now and then traps.
        lines = FIRST_LINES + [
            "MV86MODE 03", "ECHO above",
            "MV86RUN R1.TXT D.TXT MOLTVANE.COM 100",
            "MV86RUN R2.TXT - MOLTVANE.COM 100 > OUT.TXT"]
        x = dosboxx_session.Session("svga_s3", files, lines,
                                    self.cputype).run()
        if x.outcome != "done":
            return Outcome(["DOSBox-X run %s: %s" % (x.outcome,
                                                     x.log[-300:])],
                           x.restarts)
        problems = []
        for name in ("R1.TXT", "R2.TXT"):
            data = x.read(name)
            if data is None:
                problems.append("MV86RUN left no %s" % name)
            elif parse_result(data)["exit"] != "00":
                problems.append("%s: exit code %s, expected 0" % (
                    name, parse_result(data)["exit"]))
        out = x.read("OUT.TXT")
        if out != (REFUSAL + "\r\n").encode():
            problems.append("stdout %r" % out)
        dump = x.read("D.TXT")
        if dump is None:
            problems.append("no screen dump")
        else:
            case = Case("", b"", screen={1: "above", 2: REFUSAL},
                        cursor=(3, 1), mode=3, columns=80, rows=25)
            check_screen(case, Screen(dump), code_map, None, problems)
        return Outcome(problems, x.restarts)


def old_cpu_cases():
    return [OldCpuCase(cpu) for cpu in ("8086", "80186", "286")]


def main():
    programs = PROGRAMS + OWN_PROGRAMS
    missing = [p for p in programs if not os.path.exists(
        os.path.join(BUILD, p))]
    if missing:
        print("FAIL dosboxx: %s missing in %s (build the dos preset)" % (
            ", ".join(missing), BUILD))
        return 1
    code_map = CodeMap(os.path.join(BUILD, "MOLTVANE.COM"),
                       os.path.join(BUILD, "MOLTVANE.map"))
    cases = list(table_cases()) + screen_cases() + old_cpu_cases()
    tally = run_cases("dosboxx", cases, lambda case: case.run(code_map),
                      sys.argv[1:])
    return tally.finish("cases", more=", %d runs started again after the "
                        "emulator failed by itself" % tally.restarted)


if __name__ == "__main__":
    sys.exit(main())
