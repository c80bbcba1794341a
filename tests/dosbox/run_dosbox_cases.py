"""DOSBox end-to-end tests of build/dos/MOLTVANE.COM: the shared case
table (redirected output byte for byte), then the screen, keyboard, DOS
version and critical-error cases below. One PASS or FAIL line per case;
the exit status is 1 when any case fails.

    python3 -B -m tests.dosbox.run_dosbox_cases [WORD...]

from the tree's root: the cases whose names hold a WORD, or every case."""

import os
import sys

from tests.dos_harness import shared_case_table
from tests.dos_harness.case_loop import run_cases
from tests.dos_harness.code_place import CodeMap
from tests.dos_harness.launched_case import (AUTHOR, BANNER, BUILD, MATCH,
                                             NO_MATCH, PROGRAMS,
                                             REDIRECTED_HEAD, VERDICT_SCREEN,
                                             Case, report, run_case)
from tests.dos_harness.report_line import report_line

HELP_PAGE_1 = "HELP..."
HELP_PAGE_2 = ("The program exits with an ERRORLEVEL of 1 if the Security "
               "Level")


def shared_cases(fill=None):
    """The shared table's cases. Their standard input is NUL on DOS, whose
    reads find the end at once; DOSBox's NUL device instead delivers zero
    bytes on every read, so an empty file stands in for it here."""
    for c in shared_case_table.load():
        yield Case(("filled:" if fill else "table:") + c.name, c.tail,
                   userinfo=c.userinfo, setup="", stdin=b"", stdout_file=True,
                   fill=fill,
                   exit_code=c.exit_code, stdout=c.stdout,
                   hook={"int24_restored": True})


# Page 2's own lines are checked cell by cell on the simulator; here its
# first line, the prompt at row 23, column 30, and the blank rows around it.
PAGE_2_SCREEN = {1: BANNER, 2: AUTHOR, 3: "", 4: "", 5: HELP_PAGE_2,
                 **{row: "" for row in range(17, 23)},
                 23: " " * 29 + "Press any key", 24: "", 25: ""}
# Alt-Enter, FDh and Ctrl-Break are swallowed, Enter ends the first wait,
# the keypad centre key is swallowed, x ends the second.
HELP_KEYS = "1C00 00FD 0000 1C0D 4C00 2D78"

SCREEN_CASES = [
    Case("verdict on the screen, BREAK ON kept", b" 100", setup="F C=0A05 "
         "S=0D0E B=1", exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1),
         shape=0x0D0E, mode=3, columns=80, rows=25, break_after=True,
         hook={"int24_restored": True, "installed_at_open": True,
               "break_at_open": 0, "open_access": 0, "handles_at_exit": 0}),
    Case("no match on the screen, BREAK OFF kept", b" 10", setup="F C=0A05 "
         "S=0D0E B=0", exit_code=255, screen={1: BANNER, 2: AUTHOR,
                                             5: NO_MATCH},
         cursor=(6, 1), shape=0x0D0E, break_after=False),
    Case("notice on the screen", b"", exit_code=0,
         screen={1: BANNER, 2: AUTHOR, 5: "ABORT NO COMMAND LINE",
                 6: "TYPE MOLTVANE ? FOR HELP"}, cursor=(7, 1), shape=0x0D0E),
    Case("error report on the screen, stdin NUL, no prompt", b" 100",
         userinfo=None, exit_code=0,
         screen={1: BANNER, 2: AUTHOR,
                 6: report_line("File not found")},
         cursor=(7, 1), shape=0x0D0E,
         hook={"int24_restored": True, "prompt_waits": 0}),
    Case("error report at the console: the prompt, typed-ahead key dropped",
         b" 100", userinfo=None, stdin="CON", keys="2C7A", prompt_key="1C0D",
         exit_code=0,
         screen={1: BANNER, 2: AUTHOR,
                 6: report_line("File not found"),
                 8: "Hit any key to return to system"},
         cursor=(9, 1), shape=0x0D0E, keys_left=[],
         hook={"prompt_waits": 1, "prompt_function": 7}),
    Case("hidden cursor comes back as 7..7", b" 100", setup="F C=0A05 S=2000",
         exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1), shape=0x0707),
    Case("VGA palette loaded with the default", b" 100",
         setup="F C=0A05 P", exit_code=1, screen=VERDICT_SCREEN,
         palette="000102030405140738393A3B3C3D3E3F00"),
    Case("machine=ega", b" 100", machine="ega", setup="F C=0A05 S=0607",
         exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1), shape=0x0607,
         mode=3, columns=80, rows=25),
    Case("cursor on the last row at the start", b" 100", setup="F C=1800",
         exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1)),
    Case("machine=cga", b" 100", machine="cga", setup="F C=0A05 S=0607",
         exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1), shape=0x0607,
         mode=3, columns=80, rows=25),
    Case("machine=hercules: mode 7 at B000h", b" 100", machine="hercules",
         setup="F C=0A05 S=0B0C", exit_code=1, screen=VERDICT_SCREEN,
         cursor=(6, 1), shape=0x0B0C, mode=7, columns=80, rows=25),
    Case("machine=hercules: hidden cursor comes back as 12..12", b" 100",
         machine="hercules", setup="F C=0A05 S=2000", exit_code=1,
         screen=VERDICT_SCREEN, shape=0x0C0C, mode=7),
    Case("50-row VGA screen", b" 100", setup="M=03 L50 F C=0A05 S=0607",
         exit_code=1, screen=VERDICT_SCREEN, cursor=(6, 1), shape=0x0607,
         mode=3, columns=80, rows=50),
    # The shape read in mode 13h (0607h here, 0000h from SeaVGABIOS) was
    # no text cursor's: the 40-column mode's usual one comes back.
    Case("graphics mode 13h at the start: a 40-column text mode", b" 100",
         setup="M=13", exit_code=1,
         screen={1: BANNER, 2: AUTHOR, 5: MATCH},
         cursor=(6, 1), shape=0x0707, mode=1, columns=40, rows=25),
    Case("DOS 2.00: the fatal report, nothing else", b" 100", dos="2 0",
         stdout_file=True, exit_code=0,
         stdout=b"\r\nRequires DOS 2.10 or later\r\n", untouched=True,
         hook={"int24_restored": True}),
    Case("DOS 1.x: nothing written", b" 100", dos="1 0", stdout_file=True,
         exit_code=0, stdout=b"", untouched=True,
         hook={"ended_by_4ch": False}),
    Case("less than 64 KB free: one line, nothing else", b" 100",
         memory="0C00", stdout_file=True, exit_code=0,
         stdout=b"Moltvane needs more free memory\r\n", untouched=True,
         hook={"int24_at_open": "0000:0000"}),
    Case("64 KB free is enough", b" 100", memory="1100", stdout_file=True,
         exit_code=1, stdout=REDIRECTED_HEAD + (MATCH + "\r\n").encode()),
    Case("DOS 2.10 runs", b" 100", dos="2 10", stdout_file=True, exit_code=1,
         stdout=REDIRECTED_HEAD + (MATCH + "\r\n").encode()),
    Case("help: typed-ahead keys, swallowed ones first", b" ?", stdin="CON",
         keys=HELP_KEYS, exit_code=0, screen=PAGE_2_SCREEN,
         blank_elsewhere=False, cursor=(24, 1), keys_left=[]),
    Case("help: a key typed after the two waits stays", b" ?", stdin="CON",
         keys=HELP_KEYS + " 1579", exit_code=0, screen=PAGE_2_SCREEN,
         blank_elsewhere=False, keys_left=[0x1579]),
    Case("help: stdin from a file of 0 bytes", b" ?", stdin=b"", keys="2571",
         exit_code=0, screen={1: BANNER, 2: AUTHOR, 5: HELP_PAGE_1},
         blank_elsewhere=False, keys_left=[0x2571]),
    Case("help: stdin from a file of 1 byte", b" ?", stdin=b"x", keys="2571",
         exit_code=0, screen=PAGE_2_SCREEN, blank_elsewhere=False,
         cursor=(24, 1), keys_left=[0x2571]),
    Case("help: stdin from a file of 2 bytes", b" ?", stdin=b"\r\n",
         keys="2571", exit_code=0, screen=PAGE_2_SCREEN, blank_elsewhere=False,
         cursor=(24, 1), keys_left=[0x2571]),
]

# Memory past a .COM's image holds whatever was there: the start-up code
# zeroes .bss and leaves .noinit (the text space) as it is. Every case of the
# shared table runs once more in memory filled with E5h first (the bytes
# must be the same), and here the fill is seen to reach the text space, and
# the start-up code (MVSTART.COM, on the same start-up code and linker script)
# to zero all of .bss and nothing of .noinit.
FILL_BYTE = 0xE5
FILL_CASES = [
    Case("filled: the text space starts out as garbage", b" 100",
         setup="", stdin=b"", stdout_file=True, fill=FILL_BYTE,
         fill_left=30000, exit_code=1,
         stdout=REDIRECTED_HEAD + (MATCH + "\r\n").encode()),
    Case("filled: start-up zeroes .bss, leaves .noinit", b" E5",
         userinfo=None, setup="", program="MVSTART.COM", fill=FILL_BYTE,
         exit_code=0),
]

# Critical errors raised by MVLAUNCH on the open of USERINFO.DAT: the
# handler fails the call (DOS 3.1 and later) or unwinds it (DOS 2.x, 3.0).
CRITICAL_CASES = [
    Case("critical: drive not ready, DOS 5 (fail)", b" 100",
         fault="38020000", stdout_file=True, exit_code=0,
         stdout=report("Disk not ready"),
         hook={"open_answer": 3, "handles_at_exit": 0,
               "int24_restored": True}),
    Case("critical: drive not ready, DOS 3.0 (unwind)", b" 100", dos="3 0",
         fault="38020000", stdout_file=True, exit_code=0,
         stdout=report("Disk not ready"),
         hook={"open_answer": 0xFF, "handles_at_exit": 0,
               "int24_restored": True}),
    Case("critical: unknown unit, DOS 2.10 (unwind)", b" 100", dos="2 10",
         fault="38010000", stdout_file=True, exit_code=0,
         stdout=report("Device unavailable"),
         hook={"open_answer": 0xFF, "handles_at_exit": 0}),
    Case("critical: write-protect, reset answered with ignore", b" 100",
         fault="38000000", stdout_file=True, exit_code=0,
         stdout=report("Permission denied"),
         hook={"open_answer": 3, "reset_answer": 0}),
    Case("critical: character device not ready", b" 100", fault="B8028000",
         stdout_file=True, exit_code=0, stdout=report("Device timeout"),
         hook={"open_answer": 3}),
    Case("critical: error report at the console", b" 100", fault="38020000",
         exit_code=0, screen={1: BANNER, 2: AUTHOR,
                              6: report_line("Disk not ready")},
         cursor=(7, 1), shape=0x0D0E),
    # Standard output's device failing (a printer out of paper, a device
    # not ready): the first critical error ends the run with exit code 0,
    # and nothing more is sent to the device, not even the report.
    Case("critical on output: out of paper at the first byte, DOS 5 (fail)",
         b" 100", write_fault="B9098000", stdout_file=True, exit_code=0,
         stdout=b"", hook={"write_faults": 1, "write_answer": 3,
                           "int24_restored": True, "handles_at_exit": 0}),
    Case("critical on output: not ready at the verdict, DOS 3.0 (unwind)",
         b" 100", dos="3 0", write_fault="B9028000",
         good_writes=len(REDIRECTED_HEAD), stdout_file=True, exit_code=0,
         stdout=REDIRECTED_HEAD,
         hook={"write_faults": 1, "write_answer": 0xFF,
               "int24_restored": True, "handles_at_exit": 0}),
    Case("critical on output: during the report of a missing caller file",
         b" 100", userinfo=None, write_fault="B9098000",
         good_writes=len(REDIRECTED_HEAD), stdout_file=True, exit_code=0,
         stdout=REDIRECTED_HEAD, hook={"write_faults": 1, "write_answer": 3,
                                       "int24_restored": True}),
]


# The message texts as MOLTVANE.COM must store them: one block after
# "<<FMSG>>", each record a 16-bit little-endian number, the text and a zero
# byte, the block ended by FFFFh. Run-time error n is record 1000h + n.
MESSAGE_RECORDS = [(0x1000 + n, text) for n, text in [
    (5, "Illegal function call"), (7, "Out of memory"),
    (14, "Out of string space"), (16, "String formula too complex"),
    (24, "Device timeout"), (25, "Device fault"), (27, "Out of paper"),
    (52, "Bad file name or number"), (53, "File not found"),
    (55, "File already open"), (57, "Device I/O error"),
    (62, "Input past end of file"), (64, "Bad file name"),
    (68, "Device unavailable"), (70, "Permission denied"),
    (71, "Disk not ready"), (72, "Disk-media error"),
    (75, "Path/File access error"), (76, "Path not found"),
    (255, "Unprintable error")]] + [
    (0x8007, "Hit any key to return to system"), (0x8008, " in "),
    (0x800B, "module "), (0x800C, " at address "),
    (0x9800, "Requires DOS 2.10 or later")]


def message_block_problems(program):
    marker = b"<<FMSG>>"
    at = program.find(marker)
    if at < 0 or program.find(marker, at + 1) >= 0:
        return ["%d blocks marked %r" % (program.count(marker), marker)]
    at += len(marker)
    records = []
    while True:
        if at + 2 > len(program):
            return ["the block runs to the end of the file without FFFFh"]
        number = program[at] | program[at + 1] << 8
        at += 2
        if number == 0xFFFF:
            break
        end = program.find(b"\0", at)
        if end < 0:
            return ["record %04X has no zero byte" % number]
        records.append((number, program[at:end].decode("latin-1")))
        at = end + 1
    numbers = [number for number, _ in records]
    problems = ["record %04X twice" % number for number in set(numbers)
                if numbers.count(number) > 1]
    for record in MESSAGE_RECORDS:
        if record not in records:
            problems.append("no record %04X %r" % record)
    return problems



def main():
    words = sys.argv[1:]
    missing = [p for p in PROGRAMS if not os.path.exists(os.path.join(BUILD,
                                                                      p))]
    if missing:
        print("FAIL dosbox: %s missing in %s (build the dos preset)" % (
            ", ".join(missing), BUILD))
        return 1
    code_map = CodeMap(os.path.join(BUILD, "MOLTVANE.COM"),
                       os.path.join(BUILD, "MOLTVANE.map"))
    cases = (list(shared_cases()) + list(shared_cases(fill=FILL_BYTE)) +
             FILL_CASES + SCREEN_CASES + CRITICAL_CASES)
    tally = run_cases("dosbox", cases, lambda c: run_case(c, code_map), words)
    if not words:
        with open(os.path.join(BUILD, "MOLTVANE.COM"), "rb") as program:
            tally.record("message block in MOLTVANE.COM",
                         message_block_problems(program.read()))
    return tally.finish("cases")


if __name__ == "__main__":
    sys.exit(main())
