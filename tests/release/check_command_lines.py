"""Every DOS command line that runs MOLTVANE in the shipped texts gives its
level through a real COMMAND.COM: the sample batch files and MOLTVANE.DOC
of the BBS archive, the README's code blocks and the manual page's
examples. A real shell keeps the blank before a redirection and at the end
of a line as part of the command tail (tests/dos_harness/dos_command_line.py),
so `MOLTVANE NEWUSER` followed by a blank and `< NUL` compares the level
"NEWUSER " and never matches. Run after `cmake --build --preset dos
--target release`. One PASS or FAIL line per text."""

import os
import re
import sys
import zipfile

from tests.dos_harness import dos_command_line
from tests.release.release_facts import BUILD, ROOT, Checks, version

BBS_ARCHIVE = os.path.join(BUILD, "release", "MOLTV%s.ZIP" %
                           version().replace(".", ""))
# The DOS program's name as the texts write it; the Linux program is
# written moltvane.
PROGRAM = "MOLTVANE"
BATCH_FILES = ("DOOR1.BAT", "DOOR2.BAT", "LOGIN1.BAT")


def runs_program(line):
    return dos_command_line.parse(line).name == PROGRAM


def batch_lines(text):
    """Every line of a batch file."""
    return text.split("\r\n")


def manual_lines(text):
    """The lines the DOS manual shows set off from its prose: paragraphs
    whose every line is indented by three blanks (a bullet's paragraph
    begins at column 1 and is prose), and the batch files it shows whole,
    not indented."""
    shown = []
    for paragraph in re.split(r"\n[ \t]*\n", text.replace("\r\n", "\n")):
        lines = paragraph.split("\n")
        if all(line.startswith("   ") for line in lines):
            shown += [line.strip(" ") for line in lines]
    for lines in dos_command_line.batch_files_shown(text):
        shown += lines
    return shown


def readme_lines(text):
    """The lines of the README's fenced code blocks."""
    shown = []
    inside = False
    for line in text.split("\n"):
        if line.startswith("```"):
            inside = not inside
        elif inside:
            shown.append(line)
    return shown


def man_page_lines(text):
    """The lines between .EX and .EE, with the roff escapes for a
    backslash and a minus undone."""
    shown = []
    inside = False
    for line in text.split("\n"):
        if line.startswith(".EX"):
            inside = True
        elif line.startswith(".EE"):
            inside = False
        elif inside:
            shown.append(line.replace("\\e", "\\").replace("\\-", "-"))
    return shown


def problems_of(name, lines):
    commands = [line for line in lines if runs_program(line)]
    if not commands:
        return ["%s shows no command line that runs %s" % (name, PROGRAM)]
    return [problem for problem in map(dos_command_line.level_problem,
                                       commands) if problem]


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def main():
    checks = Checks("DOS command lines")
    if not os.path.exists(BBS_ARCHIVE):
        checks.check("archive built", ["no %s (cmake --build --preset dos "
                                       "--target release)" % BBS_ARCHIVE])
        return checks.finish()
    with zipfile.ZipFile(BBS_ARCHIVE) as z:
        texts = {name: z.read(name).decode("latin-1")
                 for name in BATCH_FILES + ("MOLTVANE.DOC",)}
    sources = [(name, batch_lines(texts[name])) for name in BATCH_FILES] + [
        ("MOLTVANE.DOC", manual_lines(texts["MOLTVANE.DOC"])),
        ("README.md", readme_lines(read(os.path.join(ROOT, "README.md")))),
        ("the manual page", man_page_lines(read(os.path.join(
            ROOT, "release", "linux", "moltvane.1.in")))),
    ]
    for name, lines in sources:
        checks.check("%s: every MOLTVANE line gives its level on a real "
                     "COMMAND.COM" % name, problems_of(name, lines))
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
