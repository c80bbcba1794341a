"""Measures the emulated CPU cycles of one run of MOLTVANE.COM under DOSBox:
a match (`MOLTVANE NEWUSER` on examples/USERINFO.DAT) with standard input
and output NUL. Several MOLTVANE.COM files given (an older build and a new
one, say) are measured in the same DOSBox run, side by side.

How: DOSBox runs at a fixed 10,000 cycles a millisecond, so emulated time
is cycles. Its normal core counts one cycle an instruction (and one a
repetition of a string instruction); the DOS kernel and the shell are
DOSBox's own code and cost next to nothing. A session is RUNS runs of one
program from a batch file, with MVCLOCK.COM reading the clock before and
after it. MVCLOCK reads the BIOS tick count and PIT channel 0, which
`MVCLOCK /S` first puts into mode 2 so that it counts down one by one: a
tick is 65,536 PIT counts, a count 1/1,193,182 s, or about 8.4 cycles, and
a session's time is known to a few cycles. The reference session runs
MVNOP.COM, five bytes that only end, the same way; a run of MOLTVANE.COM
costs the difference of the two sessions, divided by RUNS. Sessions of all
programs alternate, ROUNDS times. Emulated time does not depend on the
load of the machine; the rounds agree to some ten cycles a run.

Usage: measure_dos_cycles.py [MOLTVANE.COM...]
Without arguments it builds and measures build/dos/MOLTVANE.COM; MVCLOCK
and MVNOP are built into build/dos either way. Installs DOSBox (the dosbox
package) when it is missing; takes a few seconds a program."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.join(ROOT, "build", "dos")
CALLER_FILE = os.path.join(ROOT, "examples", "USERINFO.DAT")

sys.path.insert(0, ROOT)  # for the tests' package
sys.dont_write_bytecode = True
from tests.dos_harness.dosbox_session import CONF_TEMPLATE  # noqa: E402

RUNS = 200
ROUNDS = 3
CYCLES_PER_SECOND = 10_000_000
PIT_HZ = 1_193_182
TICKS_PER_DAY = 0x1800B0  # the BIOS count wraps at midnight
RUN_LINE = "%s NEWUSER<NUL>NUL"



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


def run_dosbox(programs):
    """Cycles of each session: {(program index, round): cycles}. Program
    index len(programs) is the reference, MVNOP.COM."""
    root = tempfile.mkdtemp(prefix="moltvane_cycles_")
    try:
        drive = os.path.join(root, "c")
        os.mkdir(drive)
        shutil.copyfile(os.path.join(BUILD, "MVCLOCK.COM"),
                        os.path.join(drive, "MVCLOCK.COM"))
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
            with open(os.path.join(folder, "RUNS.BAT"), "w") as f:
                f.write("\r\n".join(["@echo off"] +
                                    [RUN_LINE % name[:-4]] * RUNS) + "\r\n")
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
        # One more run of each program, its output kept, to show what was
        # measured.
        for i, name in enumerate(names[:-1]):
            lines += ["cd \\P%d" % i, "%s NEWUSER<NUL>\\OUT%d.TXT" % (name, i)]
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

        def read(name):
            for entry in os.listdir(drive):
                if entry.upper() == name:
                    with open(os.path.join(drive, entry), "rb") as f:
                        return f.read().decode("latin-1")
            sys.exit("measure_dos_cycles: DOSBox left no %s" % name)

        outputs = [read("OUT%d.TXT" % i) for i in range(len(programs))]
        cycles = {(i, r): session_cycles(read("A%s.TXT" % tag),
                                         read("B%s.TXT" % tag))
                  for i, r, tag in sessions}
        return cycles, outputs
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    subprocess.run([os.path.join(ROOT, "scripts", "install_packages.sh"),
                    "dosbox", "cmake", "ninja-build", "g++"], check=True)
    programs = [os.path.abspath(p) for p in sys.argv[1:]]
    if not programs:
        subprocess.run(["cmake", "--preset", "dos"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        programs = [os.path.join(BUILD, "MOLTVANE.COM")]
    subprocess.run(["cmake", "--build", "--preset", "dos", "--target",
                    "MOLTVANE", "MVCLOCK", "MVNOP"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    cycles, outputs = run_dosbox(programs)
    reference = len(programs)
    print("== MOLTVANE.COM under DOSBox, cycles=fixed 10000: cycles of one run"
          " (a match, <NUL >NUL),")
    print("   a session of %d runs less one of MVNOP.COM (5 bytes), "
          "%d rounds" % (RUNS, ROUNDS))
    nop = [cycles[(reference, r)] / RUNS for r in range(ROUNDS)]
    print("   the session of MVNOP.COM: %.0f cycles a run" %
          statistics.median(nop))
    first = None
    for i, program in enumerate(programs):
        per_run = [(cycles[(i, r)] - cycles[(reference, r)]) / RUNS
                   for r in range(ROUNDS)]
        median = statistics.median(per_run)
        first = first or median
        verdict = "match" if "Security Levels Match" in outputs[i] else (
            "NOT A MATCH: %r" % outputs[i][-60:])
        print("%-40s %6.0f cycles a run (rounds %s), %5.2fx, %d bytes, %s" % (
            os.path.relpath(program, ROOT), median,
            " ".join("%.0f" % c for c in per_run), median / first,
            os.path.getsize(program), verdict))


if __name__ == "__main__":
    main()
