"""One run of a program through MVLAUNCH under DOSBox (or another emulator
that stands in for it), and what to expect of it: the case model of the
DOSBox and DOSBox-X tests, and its checks of the exit code, the redirected
output, the screen, MVLAUNCH's hook and the keys left."""

import os
import re

from tests.dos_harness import report_line, shared_case_table
from tests.dos_harness.dosbox_session import Screen, Session, parse_result
from tests.dos_harness.report_line import PLACE
from tests.dos_harness.tree import DOS_BUILD as BUILD
from tests.dos_harness.tree import FIXTURES

# MOLTVANE.COM and the helpers a case runs.
PROGRAMS = ["MOLTVANE.COM", "MVLAUNCH.COM", "MVSETUP.COM", "MVKEYS.COM",
            "MVSTART.COM"]

BANNER = shared_case_table.BANNER_LINE
AUTHOR = shared_case_table.ATTRIBUTION_LINE
MATCH = "Security Levels Match"
NO_MATCH = "Security Levels Do Not Match"
REDIRECTED_HEAD = shared_case_table.REDIRECTED_BANNER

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
    """One run of MOLTVANE.COM through MVLAUNCH, and what to expect.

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


def report(message):
    """Redirected bytes of the error report after the banner."""
    return REDIRECTED_HEAD + (
        "\r\n" + report_line.report_line(message) + "\r\n").encode()


# A match on the screen: the banner's two lines, the verdict on row 5.
VERDICT_SCREEN = {1: BANNER, 2: AUTHOR, 5: MATCH}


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


def place_problems(code_map, report_read, program_segment):
    """What is wrong with the place of a report line read as (message,
    place): its segment must be the program's, its offset follow a call of
    the service that failed."""
    message, place = report_read
    segment, offset = place.split(":")
    problems = []
    if segment != program_segment:
        problems.append("place segment %s, the program ran in %s" % (
            segment, program_segment))
    service = FAILING_SERVICE.get(message)
    problem = code_map.check(int(offset, 16), service)
    if problem:
        problems.append(problem)
    return problems


def check_stdout(case, s, code_map, segment, problems):
    out = s.read("OUT.TXT")
    if out is None:
        problems.append("no OUT.TXT")
        return
    if not report_line.matches(case.stdout, out):
        problems.append("stdout %r, expected %r" % (out, case.stdout))
        return
    for line in out.decode("latin-1").split("\r\n"):
        found = report_line.read_report_line(line)
        if found:
            problems.extend(place_problems(code_map, found, segment))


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
        if not report_line.matches(text, actual):
            problems.append("row %d: %r, expected %r" % (row, actual, text))
        elif PLACE in text:
            problems.extend(place_problems(
                code_map, report_line.read_report_line(actual), segment))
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
