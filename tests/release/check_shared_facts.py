"""The facts that the shipped texts state about the program, held against
the program itself. One PASS or FAIL line per check:

- the README's size of MOLTVANE.COM and its ceiling, against the built file
  and the limit in its link script;
- the messages of MOLTVANE.DOC section 8 and of the README's table of error
  reports, against the message table inside MOLTVANE.COM;
- section 11's example of a help page's line that goes on at the start of
  the next row on a 40-column screen, against the line the program writes;
- what section 2 says of the file names in the FreeDOS package's
  SOURCES.ZIP, against those names cut to 8.3.

Run after `cmake --build --preset dos --target release` and
`cmake --build --preset host`."""

import io
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

from tests.release.release_facts import BUILD, ROOT, Checks, version

PROGRAM = os.path.join(BUILD, "dos", "MOLTVANE.COM")
LINUX_PROGRAM = os.path.join(BUILD, "host", "moltvane")
BBS_ARCHIVE = os.path.join(BUILD, "release", "MOLTV%s.ZIP" %
                           version().replace(".", ""))
FREEDOS_PACKAGE = os.path.join(BUILD, "release", "MOLTVANE.ZIP")
SOURCES = "SOURCE/MOLTVANE/SOURCES.ZIP"
LINK_SCRIPT = os.path.join(ROOT, "platform", "dos", "com_program.ld")
README = os.path.join(ROOT, "README.md")

# The message table inside the program: this marker, then records of a
# 16-bit number and a text ended by NUL, up to the number FFFFh.
MESSAGE_MARKER = b"<<FMSG>>"
END_OF_MESSAGES = 0xFFFF
# The texts of the table that are parts of the report line or its prompt,
# which MOLTVANE.DOC quotes in its prose instead of its tables.
REPORT_PARTS = {" in ", "module ", " at address ",
                "Hit any key to return to system"}

# What the README says of MOLTVANE.COM's size: the file's bytes, the
# ceiling its link holds it to, and the room left below it.
SIZE = re.compile(r"MOLTVANE\.COM`? is (?:one file of )?([0-9,]+) bytes")
CEILING = re.compile(r"ceiling of ([0-9,]+) bytes|([0-9,]+)-byte ceiling")
ROOM = re.compile(r"([0-9,]+) below its")
COLUMNS = 40


def number(text):
    return int(text.replace(",", ""))


def program_messages(program):
    """The texts of the message table inside `program`."""
    start = program.find(MESSAGE_MARKER)
    if start < 0:
        return None
    at = start + len(MESSAGE_MARKER)
    texts = []
    while True:
        (code,) = struct.unpack_from("<H", program, at)
        if code == END_OF_MESSAGES:
            return texts
        end = program.index(b"\0", at + 2)
        texts.append(program[at + 2:end].decode("ascii"))
        at = end + 1


def section(manual, number_, title):
    """The text of the manual's section `number_`, after its title."""
    match = re.search(r"\n%d\. %s\n(.*?)\n\n\n" % (number_, title), manual,
                      re.DOTALL)
    return match.group(1) if match else ""


def manual_tables(text):
    """The tables of a manual's section: each indented paragraph of more
    than one line whose rows begin in column 4, with the message and what
    follows it two blanks or more apart, as lists of their first column. A
    row with nothing after its first column goes on with the message of
    the row before; deeper lines go on with the description."""
    tables = []
    for paragraph in re.split(r"\n[ \t]*\n", text):
        lines = paragraph.split("\n")
        if len(lines) < 2 or not all(line.startswith("   ")
                                     for line in lines):
            continue
        rows = []
        for line in lines:
            if line[3] == " ":
                continue
            first, _, rest = re.sub(r" {2,}", "\0", line[3:], 1).partition(
                "\0")
            if rest or not rows:
                rows.append(first)
            else:
                rows[-1] += " " + first
        tables.append(rows)
    return tables


def readme_messages(readme):
    """The messages of the README's table of error reports, each cell of
    several split at its commas."""
    part = readme.split("### Error reports", 1)[-1].split("\n## ", 1)[0]
    cells = re.findall(r"^\| ([^|]+?) \| [^|]+ \|$", part, re.MULTILINE)
    return [message for cell in cells if cell != "message"
            for message in cell.split(", ")]


def size_problems(readme, size, ceiling):
    problems = []
    sizes = [number(m) for m in SIZE.findall(readme)]
    ceilings = [number(a or b) for a, b in CEILING.findall(readme)]
    rooms = [number(m) for m in ROOM.findall(readme)]
    if not sizes and not ceilings:
        problems.append("the README gives neither the size nor the ceiling "
                        "of MOLTVANE.COM")
    problems += ["the README says MOLTVANE.COM is %s bytes; it is %s" % (
        format(said, ","), format(size, ",")) for said in sizes
        if said != size]
    problems += ["the README says the ceiling is %s bytes; the link holds "
                 "MOLTVANE.COM to %s" % (format(said, ","),
                                         format(ceiling, ","))
                 for said in ceilings if said != ceiling]
    problems += ["the README says MOLTVANE.COM is %s bytes below its "
                 "ceiling; it is %s" % (format(said, ","),
                                        format(ceiling - size, ","))
                 for said in rooms if said != ceiling - size]
    return problems


def message_problems(manual, readme, table):
    """Section 8's tables hold every text of the program's table but the
    report's parts, which its prose quotes; the README's table the ones
    of section 8's first table, the messages a sysop meets."""
    text = section(manual, 8, "ERROR REPORTS")
    tables = manual_tables(text)
    if len(tables) != 2 or tables[0][:1] != ["Message"]:
        return ["MOLTVANE.DOC section 8 does not hold its two tables of "
                "messages"]
    met, never_shown = tables[0][1:], tables[1]
    problems = ["MOLTVANE.DOC section 8 lists %r, which the program's table "
                "does not hold" % message for message in met + never_shown
                if message not in table]
    problems += ["MOLTVANE.DOC section 8 lists no %r" % message
                 for message in table
                 if message not in met + never_shown + list(REPORT_PARTS)]
    problems += ["MOLTVANE.DOC section 8 does not quote %r" % part
                 for part in sorted(REPORT_PARTS)
                 if '"%s"' % part not in re.sub(r"\s+", " ", text)]
    shown = readme_messages(readme)
    problems += ["the README's table lists %r, which MOLTVANE.DOC section "
                 "8 does not give as a report" % message
                 for message in shown if message not in met]
    problems += ["the README's table lacks %r" % message for message in met
                 if message not in shown]
    return problems


def help_page_lines():
    """The lines of the Linux program's first help page (standard input
    at its end, so that the first wait ends the run), with no terminal."""
    with tempfile.TemporaryDirectory() as scratch:
        done = subprocess.run([LINUX_PROGRAM, "?"], cwd=scratch,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              start_new_session=True, timeout=60)
    return done.stdout.decode("latin-1").split("\r\n")


def forty_column_problems(manual, lines):
    """Section 11's example of a help page's line that goes on at the
    start of the next row: the row that ends with its first part and the
    next, which begins with its second, are rows of 40 columns of one line
    the program writes."""
    text = re.sub(r"\s+", " ", section(manual, 11, "THE SCREEN"))
    example = re.search(r'\("([^"]+)" ends one row and "([^"]+)" begins '
                        r'the next\)', text)
    if not example:
        return ["MOLTVANE.DOC section 11 gives no example of a line that "
                "goes on at the start of the next row"]
    ending, beginning = example.groups()
    # The line is cut into pieces of 40 here, not written by the program on
    # 40 columns: the program's own wrapping there is held by
    # tests/posix/terminal_sizes_test.cpp and the simulator's tests
    # (tests/unit/help_pages_test.cpp); this check only holds the manual's
    # example to the help page's text.
    for line in lines:
        rows = [line[at:at + COLUMNS] for at in range(0, len(line), COLUMNS)]
        if any(row.endswith(ending) and len(row) == COLUMNS and
               after.startswith(beginning)
               for row, after in zip(rows, rows[1:])):
            return []
    return ["no line of the help page, cut into rows of %d columns, has a "
            "row that ends with %r and one after it that begins with %r" % (
                COLUMNS, ending, beginning)]


def short_name(path):
    """`path` as plain DOS keeps it: each part in capitals, cut to 8
    letters and an extension of 3."""
    parts = []
    for part in path.upper().split("/"):
        stem, dot, extension = part.partition(".")
        parts.append(stem[:8] + dot + extension.split(".")[0][:3])
    return "/".join(parts)


def clashes(names):
    """The short names that more than one of `names` is cut to."""
    by_short = {}
    for name in names:
        by_short.setdefault(short_name(name.rstrip("/")), set()).add(name)
    return {short for short, long in by_short.items() if len(long) > 1}


def sources_names_problems(manual, names):
    """Section 2 says that SOURCES.ZIP needs a system with long file names,
    with an example of names that clash, exactly when its names clash."""
    text = re.sub(r"\s+", " ", section(manual, 2, "INSTALLING IT"))
    said = re.search(r"SOURCES\.ZIP holds the source tree with its long "
                     r".*? Unpack it on a system with long file names: on "
                     r"plain DOS, names cut to 8\.3 clash \([a-z ]*become "
                     r"([A-Z0-9_.]+)\)", text)
    clashing = clashes(names)
    if not clashing:
        return ["MOLTVANE.DOC section 2 says SOURCES.ZIP needs long file "
                "names, and none of its names clash in 8.3"] if said else []
    if not said:
        return ["%d short names of SOURCES.ZIP stand for several files each "
                "(%s), and MOLTVANE.DOC section 2 does not say it needs long "
                "file names" % (len(clashing), ", ".join(sorted(clashing)[
                    :3]))]
    example = said.group(1)
    return [] if any(short.endswith("/" + example) or short == example
                     for short in clashing) else [
        "MOLTVANE.DOC section 2 gives %s as a clash of SOURCES.ZIP's names "
        "in 8.3; it is none" % example]


def main():
    checks = Checks("facts the texts share")
    missing = [path for path in (PROGRAM, LINUX_PROGRAM, BBS_ARCHIVE,
                                 FREEDOS_PACKAGE)
               if not os.path.exists(path)]
    if missing:
        checks.check("the program and the archive built", [
            "missing %s (cmake --build --preset dos --target release; cmake "
            "--build --preset host)" % ", ".join(missing)])
        return checks.finish()
    with open(PROGRAM, "rb") as f:
        program = f.read()
    with open(LINK_SCRIPT) as f:
        ceiling = int(re.search(r"MOLTVANE_SIZE_CEILING = ([0-9]+);",
                                f.read()).group(1))
    with open(README) as f:
        readme = f.read()
    with zipfile.ZipFile(BBS_ARCHIVE) as z:
        manual = z.read("MOLTVANE.DOC").decode("latin-1").replace("\r\n",
                                                                   "\n")
    checks.check("the README's size and ceiling of MOLTVANE.COM are the "
                 "built program's", size_problems(readme, len(program),
                                                  ceiling))
    table = program_messages(program)
    checks.check("MOLTVANE.DOC section 8 and the README list the messages "
                 "of the program's table",
                 ["no message table in MOLTVANE.COM"] if table is None
                 else message_problems(manual, readme, table))
    checks.check("MOLTVANE.DOC section 11: its 40-column example is a "
                 "help page's line cut at column 40",
                 forty_column_problems(manual, help_page_lines()))
    with zipfile.ZipFile(FREEDOS_PACKAGE) as package:
        with zipfile.ZipFile(io.BytesIO(package.read(SOURCES))) as sources:
            names = sources.namelist()
    checks.check("MOLTVANE.DOC section 2: what SOURCES.ZIP's names need",
                 sources_names_problems(manual, names))
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
