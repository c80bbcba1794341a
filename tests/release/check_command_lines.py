"""The DOS lines of the shipped texts, held against the rules of the DOS
shells as measured on MS-DOS 2.0's and 2.11's COMMAND.COM and FreeDOS's
FreeCOM (tests/dos_harness/dos_command_line.py models them; no shell runs
here): the sample batch files and MOLTVANE.DOC of the BBS archive, the
README's code blocks and the manual page's examples. For each text:

  - every MOLTVANE line gives its level on each shell: the blank before a
    redirection and at the end of a line stays part of the command tail,
    so `MOLTVANE NEWUSER` followed by a blank and `< NUL` compares the
    level "NEWUSER " and never matches;
  - every redirection names the same file on each shell: the 2.x shells
    read a file name up to the next blank, so `<NUL>O.TXT` is one name
    there;
  - every label, and every GOTO's, has at most 8 letters: MS-DOS 2's
    COMMAND.COM answers GOTO NOVERDICT with "Label not found" and ends
    the batch file.

Run after `cmake --build --preset dos --target release`. One PASS or FAIL
line per text and rule."""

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
# The longest label MS-DOS 2's COMMAND.COM finds.
LABEL_LETTERS = 8
# A label at the start of its line, and the label a GOTO names.
LABEL = re.compile(r"^:([^ \t]*)")
GOTO = re.compile(r"\bGOTO[ \t]+:?([^ \t]*)", re.IGNORECASE)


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


def level_problems(name, lines):
    commands = [line for line in lines if runs_program(line)]
    if not commands:
        return ["%s shows no command line that runs %s" % (name, PROGRAM)]
    return [problem for problem in map(dos_command_line.level_problem,
                                       commands) if problem]


def redirection_problems(lines):
    return [problem for problem in map(dos_command_line.redirection_problem,
                                       lines) if problem]


def label_problems(lines):
    """Each label that starts a line and each label a GOTO names, when it
    is longer than MS-DOS 2 finds."""
    labels = [m.group(1) for line in lines
              for m in (LABEL.match(line), GOTO.search(line)) if m]
    labels = sorted(set(labels), key=labels.index)
    return ["the label %s has %d letters, more than %d" % (
        label, len(label), LABEL_LETTERS) for label in labels
        if len(label) > LABEL_LETTERS]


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
        checks.check("%s: every MOLTVANE line gives its level by a model of "
                     "the rules measured on MS-DOS 2.0 and 2.11 COMMAND.COM "
                     "and FreeCOM" % name, level_problems(name, lines))
        checks.check("%s: every redirection names the same file on each "
                     "shell of that model" % name,
                     redirection_problems(lines))
        checks.check("%s: every label has at most %d letters (MS-DOS 2 "
                     "finds no longer one)" % (name, LABEL_LETTERS),
                     label_problems(lines))
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
