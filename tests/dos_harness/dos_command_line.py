"""A DOS command line as a real COMMAND.COM hands it to the program (MS-DOS
2.0's, measured on a FreeDOS kernel; the shells of MS-DOS and FreeDOS
agree): the command tail is the text after the program's name with each
redirection and its file name cut out, and nothing else changed. The blank
before a redirection, the one after it and those at the end of the line
stay. DOSBox's shell drops them, so a tail is worked out here and never
taken from DOSBox."""

import re

BLANKS = " \t"
# The program's name ends at a blank, a switch or a redirection.
NAME_ENDS = BLANKS + "/<>|"
# A redirection: <, > or >>, blanks, then the file name up to the next
# blank or redirection.
REDIRECTION = re.compile(r"(>>|<|>)[ \t]*([^ \t<>|]*)")


class CommandLine:
    """name: the program's name as written; tail: the command tail;
    redirections: each one as written without blanks ("<NUL", ">OUT")."""

    def __init__(self, name, tail, redirections):
        self.name = name
        self.tail = tail
        self.redirections = redirections


def parse(line):
    """The command of `line` (the part before a pipe), as COMMAND.COM runs
    it. Leading blanks and a leading @ belong to the shell."""
    command = line.lstrip(BLANKS)
    if command.startswith("@"):
        command = command[1:].lstrip(BLANKS)
    command = command.split("|", 1)[0]
    end = 0
    while end < len(command) and command[end] not in NAME_ENDS:
        end += 1
    rest = command[end:]
    redirections = ["%s%s" % m.groups() for m in REDIRECTION.finditer(rest)]
    return CommandLine(command[:end], REDIRECTION.sub("", rest), redirections)


def level_of(tail):
    """The level the program compares: the tail without its leading blanks,
    raised to capitals; a blank or tab at the end stays part of it."""
    return tail.lstrip(" ").upper()


def meant_level(line):
    """The level a reader of `line` sees: the words after the program's
    name, redirections left out, as DOSBox's shell passes them."""
    return level_of(parse(line).tail.strip(BLANKS))


def level_problem(line):
    """None when a real shell gives `line`'s program the level the line
    shows; otherwise what it gives instead."""
    command = parse(line)
    real = level_of(command.tail)
    if real == meant_level(line):
        return None
    return "%r gives the tail %r on DOS: level %r, not %r" % (
        line, command.tail, real, meant_level(line))


def batch_files_shown(manual):
    """The batch files that the DOS manual `manual` (CR LF or LF lines)
    shows whole, to be copied as they stand: each paragraph that begins
    with ECHO OFF at the start of a line, as a list of its lines. They
    are not indented, since a label must start its line on DOS."""
    paragraphs = re.split(r"\n[ \t]*\n", manual.replace("\r\n", "\n"))
    return [p.split("\n") for p in paragraphs if p.startswith("ECHO OFF\n")]
