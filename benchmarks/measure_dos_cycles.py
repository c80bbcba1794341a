"""Measures the emulated CPU cycles of one run of MOLTVANE.COM under DOSBox,
a match (`MOLTVANE NEWUSER` on examples/USERINFO.DAT) with standard input
NUL, against the floor: a hand-written .COM that does the same observable
job as cheaply as it can be done (benchmarks/dos/floor.asm). Two command
lines, each in a DOSBox run of its own: `MOLTVANE NEWUSER<NUL>NUL`, where the
texts go one byte per DOS write to NUL, and `MOLTVANE NEWUSER<NUL`, where they
go to the screen (the floor stores them in display memory). Several
MOLTVANE.COM files given (an older build and a new one, say) are measured in
the same DOSBox runs, side by side, each as a multiple of the floor.

Before the figures count, each program's run is checked against the floor's
in the same DOSBox run, through MVLAUNCH: the same exit code, and the same
bytes on standard output (NUL case) or the same screen, cells and cursor
(screen case).

How: DOSBox runs at a fixed 10,000 cycles a millisecond, so emulated time
is cycles. Its normal core counts one cycle an instruction (and one a
repetition of a string instruction); the DOS kernel, the BIOS and the shell
are DOSBox's own code and cost next to nothing. A session is RUNS runs of
one program from a batch file, with MVCLOCK.COM reading the clock before
and after it. MVCLOCK reads the BIOS tick count and PIT channel 0, which
`MVCLOCK /S` first puts into mode 2 so that it counts down one by one: a
tick is 65,536 PIT counts, a count 1/1,193,182 s, or about 8.4 cycles, and
a session's time is known to a few cycles. The reference session runs
MVNOP.COM, five bytes that only end, the same way; a run of a program costs
the difference of the two sessions, divided by RUNS. Sessions of all
programs alternate, ROUNDS times. Emulated time does not depend on the
load of the machine; the rounds agree to some ten cycles a run.

Usage: measure_dos_cycles.py [MOLTVANE.COM...]
Without arguments it builds and measures build/dos/MOLTVANE.COM; MVCLOCK,
MVNOP and MVLAUNCH are built into build/dos either way, the floor with nasm.
Installs DOSBox and nasm when they are missing; takes a few seconds a
program."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.join(ROOT, "build", "dos")
CALLER_FILE = os.path.join(ROOT, "examples", "USERINFO.DAT")
FLOOR_SOURCE = os.path.join(ROOT, "benchmarks", "dos", "floor.asm")

sys.path.insert(0, ROOT)  # for the tests' package
sys.dont_write_bytecode = True
from tests.dos_harness.dosbox_session import (  # noqa: E402
    CONF_TEMPLATE, Screen, parse_result)

RUNS = 200
ROUNDS = 3
CYCLES_PER_SECOND = 10_000_000
PIT_HZ = 1_193_182
TICKS_PER_DAY = 0x1800B0  # the BIOS count wraps at midnight
TAIL = b" NEWUSER"

# (name, how a run's standard input and output are redirected, nasm
# options of the floor for it)
CASES = [
    ("<NUL >NUL", "<NUL>NUL", []),
    ("<NUL, the screen", "<NUL", ["-DSCREEN"]),
]


def clock_counts(text):
    """PIT counts since the day's tick count began, from an MVCLOCK file."""
    v = dict(line.split("=") for line in text.split())
    ticks = int(v["ticks_high"], 16) << 16 | int(v["ticks_low"], 16)
    into_tick = (0x10000 - int(v["count"], 16)) & 0xFFFF
    # A period that ended before the count was latched but whose interrupt
    # was still waiting: its tick is not counted yet.
    if int(v["pending"], 16) and into_tick < 0x8000:
        ticks += 1
    return ticks * 0x10000 + into_tick


def session_cycles(start, end):
    counts = clock_counts(end) - clock_counts(start)
    if counts < 0:
        counts += TICKS_PER_DAY * 0x10000
    return counts * CYCLES_PER_SECOND / PIT_HZ


def run_dosbox(programs, redirection):
    """One DOSBox run: the sessions of every program, then one checked run
    of each. Returns ({(program index, round): cycles}, [(result, output,
    screen dump) of each program]). Program index len(programs) is the
    reference, MVNOP.COM."""
    root = tempfile.mkdtemp(prefix="moltvane_cycles_")
    try:
        drive = os.path.join(root, "c")
        os.mkdir(drive)
        for helper in ("MVCLOCK.COM", "MVLAUNCH.COM"):
            shutil.copyfile(os.path.join(BUILD, helper),
                            os.path.join(drive, helper))
        names = []
        for i, program in enumerate(programs + [os.path.join(BUILD,
                                                             "MVNOP.COM")]):
            folder = os.path.join(drive, "P%d" % i)
            os.mkdir(folder)
            # Each build runs from a folder of its own as MOLTVANE.COM,
            # whatever the file given is called (DOS takes 8.3 names only).
            name = ("MVNOP.COM" if i == len(programs) else "MOLTVANE.COM")
            shutil.copyfile(program, os.path.join(folder, name))
            shutil.copyfile(CALLER_FILE, os.path.join(folder, "USERINFO.DAT"))
            names.append(name[:-4])
            run_line = "%s%s%s" % (name[:-4], TAIL.decode(), redirection)
            with open(os.path.join(folder, "RUNS.BAT"), "w") as f:
                f.write("\r\n".join(["@echo off"] + [run_line] * RUNS) +
                        "\r\n")
        lines = ["MVCLOCK /S"]
        sessions = []
        for r in range(ROUNDS):
            order = list(range(len(names)))
            if r % 2:
                order.reverse()
            for i in order:
                tag = "%d_%d" % (i, r)
                lines += ["cd \\P%d" % i, "\\MVCLOCK \\A%s.TXT" % tag,
                          "call RUNS.BAT", "\\MVCLOCK \\B%s.TXT" % tag]
                sessions.append((i, r, tag))
        # One more run of each program through MVLAUNCH, with the same tail
        # and input: its exit code, its standard output and the screen as
        # it left it, to check against the floor's.
        for i in range(len(programs)):
            out = ">\\O%d.TXT" % i if ">" in redirection else ""
            lines += ["cd \\P%d" % i,
                      "\\MVLAUNCH \\R%d.TXT %s /D=\\D%d.TXT <NUL%s" % (
                          i, TAIL.hex().upper(), i, out)]
        with open(os.path.join(root, "run.conf"), "w") as f:
            f.write(CONF_TEMPLATE.format(machine="svga_s3",
                                         cycles="fixed 10000", drive=drive,
                                         lines="\n".join(lines)))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy",
                   SDL_AUDIODRIVER="dummy", HOME=root)
        subprocess.run(["dosbox", "-conf", os.path.join(root, "run.conf"),
                        "-noconsole", "-exit"], cwd=root, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=600, check=True)

        def read(name, missing_ok=False):
            for entry in os.listdir(drive):
                if entry.upper() == name:
                    with open(os.path.join(drive, entry), "rb") as f:
                        return f.read()
            if missing_ok:
                return b""
            sys.exit("measure_dos_cycles: DOSBox left no %s" % name)

        checked = [(parse_result(read("R%d.TXT" % i)),
                    read("O%d.TXT" % i, missing_ok=">" not in redirection),
                    Screen(read("D%d.TXT" % i)))
                   for i in range(len(programs))]
        cycles = {(i, r): session_cycles(read("A%s.TXT" % tag).decode(),
                                         read("B%s.TXT" % tag).decode())
                  for i, r, tag in sessions}
        return cycles, checked
    finally:
        shutil.rmtree(root, ignore_errors=True)


def differences(floor, other):
    """How a program's checked run differs from the floor's, or []."""
    (f_result, f_output, f_screen), (result, output, screen) = floor, other
    found = []
    if result["exit"] != f_result["exit"]:
        found.append("exit code %s, the floor's %s" % (result["exit"],
                                                      f_result["exit"]))
    if output != f_output:
        found.append("standard output %r, the floor's %r" % (output,
                                                             f_output))
    if screen.cells != f_screen.cells:
        rows = [r + 1 for r in range(len(f_screen.cells))
                if r >= len(screen.cells) or
                screen.cells[r] != f_screen.cells[r]]
        found.append("the screen's rows %s" % rows)
    if screen.cursor != f_screen.cursor:
        found.append("cursor at %s, the floor's at %s" % (screen.cursor,
                                                          f_screen.cursor))
    return found


def shown_path(path):
    """A path inside the tree relative to it, any other as it is."""
    inside = os.path.relpath(path, ROOT)
    return path if inside.startswith("..") else inside


def assemble_floor(work, options):
    target = os.path.join(work, "FLOOR%d.COM" % len(os.listdir(work)))
    subprocess.run(["nasm", "-f", "bin"] + options +
                   ["-o", target, FLOOR_SOURCE], check=True)
    return target


def measure_case(title, redirection, floor, programs):
    cycles, checked = run_dosbox([floor] + programs, redirection)
    reference = len(programs) + 1
    print("== MOLTVANE%s, cycles=fixed 10000: cycles of one run (a match, "
          "%s)," % (TAIL.decode(), title))
    nop = [cycles[(reference, r)] / RUNS for r in range(ROUNDS)]
    print("   a session of %d runs less one of MVNOP.COM (5 bytes, %.0f cycles"
          " a run), %d rounds" % (RUNS, statistics.median(nop), ROUNDS))
    if checked[0][0]["exit"] != "01":
        sys.exit("measure_dos_cycles: the floor gave exit code %s, not 01" %
                 checked[0][0]["exit"])
    floor_cycles = None
    failed = False
    for i, program in enumerate([floor] + programs):
        per_run = [(cycles[(i, r)] - cycles[(reference, r)]) / RUNS
                   for r in range(ROUNDS)]
        median = statistics.median(per_run)
        floor_cycles = floor_cycles or median
        label = ("the floor (benchmarks/dos/floor.asm%s)" %
                 (" -DSCREEN" if "SCREEN" in program else "")
                 if i == 0 else shown_path(program))
        problems = differences(checked[0], checked[i]) if i else []
        failed = failed or bool(problems)
        print("%-44s %6.0f cycles a run (rounds %s), %5.2fx the floor, "
              "%d bytes%s" % (
                  label, median, " ".join("%.0f" % c for c in per_run),
                  median / floor_cycles, os.path.getsize(program),
                  "" if not problems else
                  ", NOT AS THE FLOOR: " + "; ".join(problems)))
    return not failed


def main():
    subprocess.run([os.path.join(ROOT, "scripts", "install_packages.sh"),
                    "dosbox", "nasm", "cmake", "ninja-build", "g++"],
                   check=True)
    programs = [os.path.abspath(p) for p in sys.argv[1:]]
    if not programs:
        subprocess.run(["cmake", "--preset", "dos"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        programs = [os.path.join(BUILD, "MOLTVANE.COM")]
    subprocess.run(["cmake", "--build", "--preset", "dos", "--target",
                    "MOLTVANE", "MVCLOCK", "MVNOP", "MVLAUNCH"], cwd=ROOT,
                   check=True, stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="moltvane_floor_")
    try:
        same = True
        for n, (title, redirection, options) in enumerate(CASES):
            if n:
                print()
            floor = assemble_floor(work, options)
            # The label names the variant by its file.
            if options:
                os.rename(floor, os.path.join(work, "FLOORSCREEN.COM"))
                floor = os.path.join(work, "FLOORSCREEN.COM")
            same = measure_case(title, redirection, floor, programs) and same
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not same:
        sys.exit("measure_dos_cycles: a program's run is not the floor's")


if __name__ == "__main__":
    main()
