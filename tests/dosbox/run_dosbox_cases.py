"""DOSBox end-to-end tests of build/dos/MOLTVANE.COM: the shared case
table (redirected output byte for byte), then the screen, keyboard, DOS
version and critical-error cases below. One PASS or FAIL line per case;
the exit status is 1 when any case fails."""

import concurrent.futures
import os
import re
import sys

from code_place import CodeMap
from dosbox_session import Screen, Session, parse_result
import shared_case_table

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.join(ROOT, "build", "dos")
FIXTURES = os.path.join(ROOT, "tests", "e2e", "fixtures")
PROGRAMS = ["MOLTVANE.COM", "MVLAUNCH.COM", "MVSETUP.COM", "MVKEYS.COM",
            "MVSTART.COM"]

BANNER = shared_case_table.BANNER_LINE
AUTHOR = shared_case_table.ATTRIBUTION_LINE
MATCH = "Security Levels Match"
NO_MATCH = "Security Levels Do Not Match"
REDIRECTED_HEAD = shared_case_table.REDIRECTED_BANNER
HELP_PAGE_1 = "HELP..."
HELP_PAGE_2 = ("The program exits with an ERRORLEVEL of 1 if the Security "
               "Level")
PLACE = "@PLACE@"

# The service whose call an error report names, by the report's message;
# every item, with a slot or past the twentieth, is read by the loop's one
# call of read_item.
FAILING_SERVICE = {
    "File not found": "runtime::open_input",
    "Input past end of file": "runtime::read_item",
    "Illegal function call": "runtime::read_item",
    "Out of string space": "runtime::read_item",
    "Disk not ready": "runtime::open_input",
    "Permission denied": "runtime::open_input",
    "Device timeout": "runtime::open_input",
    "Device unavailable": "runtime::open_input",
}


class Case:
    """One DOSBox run of MOLTVANE.COM through MVLAUNCH, and what to expect.

    tail: bytes of the command tail; userinfo: fixture name or None;
    machine: DOSBox machine type; dos: "ver set" arguments or None;
    setup: MVSETUP words run first; keys: MVKEYS words typed ahead;
    stdin: "NUL", "CON" or the bytes of a file; stdout_file: output
    redirected to a file; fault: MVLAUNCH /F= value; write_fault and
    good_writes: MVLAUNCH /W= value and the bytes written before it strikes;
    memory: MVLAUNCH /M= value, the paragraphs left free for the program;
    prompt_key: MVLAUNCH /K= value, pressed after the error prompt's flush.
    fill: the byte MVLAUNCH /P= fills free memory with before the run;
    fill_left: with it, the fewest bytes of the program's uncleared
    storage (.noinit) that must still hold it after the run; program: the
    helper that MVLAUNCH runs in place of MOLTVANE.COM.
    Expectations left at None are not checked."""

    def __init__(self, name, tail, userinfo="caller_100.dat",
                 machine="svga_s3", dos=None, setup="F C=0A05 S=0D0E",
                 keys=None, stdin="NUL", stdout_file=False, fault=None,
                 write_fault=None, good_writes=0, memory=None, prompt_key=None,
                 fill=None, fill_left=None, program=None,
                 exit_code=None, stdout=None,
                 screen=None, blank_elsewhere=True, untouched=False,
                 cursor=None, shape=None, mode=None, columns=None, rows=None,
                 break_after=None, palette=None, keys_left=None, hook=None):
        self.__dict__.update(locals())
        del self.__dict__["self"]


def shared_cases(fill=None):
    """The shared table's cases. Their standard input is NUL on DOS, whose
    reads find the end at once; DOSBox's NUL device instead delivers zero
    bytes on every read, so an empty file stands in for it here."""
    path = os.path.join(ROOT, "tests", "e2e", "cases.tsv")
    for c in shared_case_table.load(path):
        yield Case(("filled:" if fill else "table:") + c.name, c.tail,
                   userinfo=c.userinfo, setup="", stdin=b"", stdout_file=True,
                   fill=fill,
                   exit_code=c.exit_code, stdout=c.stdout,
                   hook={"int24_restored": True})


def report(message):
    """Redirected bytes of the error report after the banner."""
    return REDIRECTED_HEAD + ("\r\n%s in module MOLTVANE at address %s\r\n" %
                              (message, PLACE)).encode()


VERDICT_SCREEN = {1: BANNER, 2: AUTHOR, 5: MATCH}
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
                 6: "File not found in module MOLTVANE at address " + PLACE},
         cursor=(7, 1), shape=0x0D0E,
         hook={"int24_restored": True, "prompt_waits": 0}),
    Case("error report at the console: the prompt, typed-ahead key dropped",
         b" 100", userinfo=None, stdin="CON", keys="2C7A", prompt_key="1C0D",
         exit_code=0,
         screen={1: BANNER, 2: AUTHOR,
                 6: "File not found in module MOLTVANE at address " + PLACE,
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
    Case("graphics mode 13h at the start: a 40-column text mode", b" 100",
         setup="M=13", exit_code=1,
         screen={1: BANNER, 2: AUTHOR, 5: MATCH},
         cursor=(6, 1), columns=40, rows=25),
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
         exit_code=0, screen={1: BANNER, 2: AUTHOR, 6: "Disk not ready in "
                              "module MOLTVANE at address " + PLACE},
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


def uncleared_storage(map_path):
    """Start and end offsets of .noinit in a link map."""
    with open(map_path) as f:
        for line in f:
            placed = re.match(r"^\.noinit\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)",
                              line)
            if placed:
                start = int(placed.group(1), 16)
                return start, start + int(placed.group(2), 16)
    raise ValueError("no .noinit in " + map_path)


def session_for(case):
    files = {name: os.path.join(BUILD, name) for name in PROGRAMS}
    if case.program:
        files["MOLTVANE.COM"] = os.path.join(BUILD, case.program)
    if case.userinfo:
        files["USERINFO.DAT"] = os.path.join(FIXTURES, case.userinfo)
    lines = []
    if case.dos:
        lines.append("ver set " + case.dos)
    if case.setup:
        lines.append("MVSETUP " + case.setup)
    if case.keys:
        lines.append("MVKEYS " + case.keys)
    launch = "MVLAUNCH R.TXT %s /D=D.TXT" % (case.tail.hex().upper() or "-")
    if case.fault:
        launch += " /F=" + case.fault
    if case.write_fault:
        launch += " /W=%s /G=%04X" % (case.write_fault, case.good_writes)
    if case.memory:
        launch += " /M=" + case.memory
    if case.prompt_key:
        launch += " /K=" + case.prompt_key
    if case.fill is not None:
        launch += " /P=%02X%04X%04X" % ((case.fill,) + uncleared_storage(
            os.path.join(BUILD, "MOLTVANE.map")))
    if case.stdout_file:
        launch += " > OUT.TXT"
    if isinstance(case.stdin, bytes):
        files["IN.DAT"] = case.stdin
        launch += " < IN.DAT"
    elif case.stdin == "NUL":
        launch += " < NUL"
    lines.append(launch)
    if case.keys_left is not None:
        lines.append("MVKEYS /LEFT L.TXT")
    return Session(case.machine, files, lines)


def place_problems(code_map, text, message, program_segment):
    problems = []
    for match in re.finditer(r"([0-9A-F]{4}):([0-9A-F]{4})", text):
        if match.group(1) != program_segment:
            problems.append("place segment %s, the program ran in %s" % (
                match.group(1), program_segment))
        service = FAILING_SERVICE.get(message)
        problem = code_map.check(int(match.group(2), 16), service)
        if problem:
            problems.append(problem)
    return problems


def row_matches(expected, actual):
    if PLACE not in expected:
        return expected == actual
    pattern = re.escape(expected).replace(re.escape(PLACE),
                                          "[0-9A-F]{4}:[0-9A-F]{4}")
    return re.fullmatch(pattern, actual) is not None


def check_stdout(case, s, code_map, segment, problems):
    out = s.read("OUT.TXT")
    if out is None:
        problems.append("no OUT.TXT")
        return
    pattern = re.escape(case.stdout).replace(
        re.escape(PLACE.encode()), rb"[0-9A-F]{4}:[0-9A-F]{4}")
    if re.fullmatch(pattern, out, re.S) is None:
        problems.append("stdout %r, expected %r" % (out, case.stdout))
        return
    text = out.decode("latin-1")
    message = re.search(r"\r\n([^\r\n]*) in module MOLTVANE", text)
    if message:
        problems.extend(place_problems(code_map, text, message.group(1),
                                       segment))


def check_screen(case, screen, code_map, segment, problems):
    if case.untouched:
        if any(cell != (ord("X"), 0x1E) for row in screen.cells
               for cell in row):
            problems.append("the screen was changed")
        return
    for row, text in (case.screen or {}).items():
        if row > len(screen.cells):
            problems.append("row %d: not on the screen of %d rows (mode "
                            "%02Xh)" % (row, len(screen.cells), screen.mode))
            continue
        actual = screen.text(row)
        if not row_matches(text, actual):
            problems.append("row %d: %r, expected %r" % (row, actual, text))
        elif PLACE in text:
            message = text.split(" in module")[0]
            problems.extend(place_problems(code_map, actual, message,
                                           segment))
    if case.screen is not None and case.blank_elsewhere:
        for row in range(1, len(screen.cells) + 1):
            if row not in case.screen and screen.text(row) != "":
                problems.append("row %d not blank: %r" % (row,
                                                          screen.text(row)))
        if screen.attributes() != {0x07}:
            problems.append("attributes %s, expected only 07h" %
                            sorted(screen.attributes()))
    expected = {"cursor": case.cursor and (case.cursor[0] - 1,
                                           case.cursor[1] - 1),
                "shape": case.shape, "mode": case.mode,
                "columns": case.columns, "rows": case.rows,
                "break_on": case.break_after, "palette": case.palette}
    actual = {"cursor": screen.cursor, "shape": screen.shape,
              "mode": screen.mode, "columns": screen.columns,
              "rows": screen.rows, "break_on": screen.break_on,
              "palette": screen.palette and screen.palette.hex().upper()}
    for key, value in expected.items():
        if value is not None and actual[key] != value:
            problems.append("%s %r, expected %r" % (key, actual[key], value))


def check_hook(case, result, problems):
    for key, value in (case.hook or {}).items():
        if key == "int24_restored":
            if result["int24_at_exit"] != result["int24_before"]:
                problems.append("INT 24h at exit %s, before %s" % (
                    result["int24_at_exit"], result["int24_before"]))
        elif key == "installed_at_open":
            if result["int24_at_open"] == result["int24_before"]:
                problems.append("own INT 24h handler not installed")
        elif key == "int24_at_open":
            if result[key] != value:
                problems.append("%s=%s, expected %s" % (key, result[key],
                                                        value))
        elif key == "ended_by_4ch":
            if (result["handles_at_exit"] != "FF") != value:
                problems.append("ended by INT 21h 4Ch: %s, expected %s" % (
                    result["handles_at_exit"] != "FF", value))
        elif int(result[key], 16) != value:
            problems.append("%s=%s, expected %02X" % (key, result[key],
                                                      value))


def check_keys_left(case, s, problems):
    data = s.read("L.TXT")
    if data is None:
        problems.append("no L.TXT")
        return
    left = [int(line.split("=")[1], 16)
            for line in data.decode().splitlines() if line.startswith("key=")]
    if left != case.keys_left:
        problems.append("keys left %s, expected %s" % (
            ["%04X" % k for k in left], ["%04X" % k for k in case.keys_left]))


def run_case(case, code_map, run=lambda session: session.run()):
    """The problems found in one case, an empty list when it passed. `run`
    runs the session and returns what stands for it afterwards: another
    emulator can stand in for DOSBox there."""
    s = run(session_for(case))
    try:
        problems = []
        result_data = s.read("R.TXT")
        if result_data is None:
            return ["MVLAUNCH left no result; DOSBox said: " + s.log[-500:]]
        result = parse_result(result_data)
        exit_code = int(result["exit"], 16)
        if case.exit_code is not None and exit_code != case.exit_code:
            problems.append("exit code %d, expected %d" % (exit_code,
                                                           case.exit_code))
        if case.stdout is not None:
            check_stdout(case, s, code_map, result["program_segment"],
                         problems)
        dump = s.read("D.TXT")
        if case.screen is not None or case.untouched or case.cursor:
            if dump is None:
                problems.append("no screen dump")
            else:
                check_screen(case, Screen(dump), code_map,
                             result["program_segment"], problems)
        check_hook(case, result, problems)
        if case.fill_left is not None:
            left = int(result["fill_left"], 16)
            if left < case.fill_left:
                problems.append("%d bytes of .noinit still hold the fill "
                                "after the run, expected at least %d" % (
                                    left, case.fill_left))
        if case.keys_left is not None:
            check_keys_left(case, s, problems)
        return problems
    finally:
        s.cleanup()


def main():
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
    if len(sys.argv) > 1:
        cases = [c for c in cases if any(a in c.name for a in sys.argv[1:])]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        outcomes = pool.map(lambda c: (c, run_case(c, code_map)), cases)
        for case, problems in outcomes:
            if problems:
                failed += 1
                print("FAIL dosbox: %s: %s" % (case.name, "; ".join(problems)))
            else:
                print("PASS dosbox: %s" % case.name)
    count = len(cases)
    if len(sys.argv) == 1:
        count += 1
        with open(os.path.join(BUILD, "MOLTVANE.COM"), "rb") as program:
            problems = message_block_problems(program.read())
        if problems:
            failed += 1
            print("FAIL dosbox: message block in MOLTVANE.COM: %s" %
                  "; ".join(problems))
        else:
            print("PASS dosbox: message block in MOLTVANE.COM")
    print("dosbox: %d of %d cases passed" % (count - failed, count))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
