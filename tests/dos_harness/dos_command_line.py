"""A DOS command line as a DOS shell hands it to the program, by the rules
measured on MS-DOS 2.0's COMMAND.COM (on a FreeDOS kernel), MS-DOS 2.11's
(on its own kernel) and FreeDOS's FreeCOM 0.84: a model of those shells,
not a run of them. The command tail is the text after the program's name
with each redirection (the <, > or >>, the blanks after it and its file
name) cut out, and nothing else changed: the blank before a redirection
and those at the end of the line stay. The shells differ in where a
redirection's file name ends: FreeCOM ends it at the next blank or
redirection sign, the 2.x shells at the next blank only, so that
`<NUL>O.TXT` is one file name there, "NUL>O.TXT". DOSBox's shell drops the
blanks, so a tail is worked out here and never taken from DOSBox."""

import re

BLANKS = " \t"
# The program's name ends at a blank, a switch or a redirection.
NAME_ENDS = BLANKS + "/<>|"
# A redirection: <, > or >>, blanks, then the file name up to the next
# blank or redirection (FreeCOM), or up to the next blank (MS-DOS 2.x).
REDIRECTION = {
    "FreeCOM": re.compile(r"(>>|<|>)[ \t]*([^ \t<>|]*)"),
    "MS-DOS 2.x": re.compile(r"(>>|<|>)[ \t]*([^ \t|]*)"),
}
SHELLS = tuple(REDIRECTION)


class CommandLine:
    """name: the program's name as written; tail: the command tail;
    redirections: each one as written without blanks ("<NUL", ">OUT")."""

    def __init__(self, name, tail, redirections):
        self.name = name
        self.tail = tail
        self.redirections = redirections


def parse(line, shell="FreeCOM"):
    """The command of `line` (the part before a pipe), as `shell` (one of
    SHELLS) runs it. Leading blanks and a leading @ belong to the shell."""
    command = line.lstrip(BLANKS)
    if command.startswith("@"):
        command = command[1:].lstrip(BLANKS)
    command = command.split("|", 1)[0]
    end = 0
    while end < len(command) and command[end] not in NAME_ENDS:
        end += 1
    rest = command[end:]
    redirection = REDIRECTION[shell]
    redirections = ["%s%s" % m.groups() for m in redirection.finditer(rest)]
    return CommandLine(command[:end], redirection.sub("", rest), redirections)


def level_of(tail):
    """The level the program compares: the tail without its leading blanks,
    raised to capitals; a blank or tab at the end stays part of it."""
    return tail.lstrip(" ").upper()


def meant_level(line):
    """The level a reader of `line` sees: the words after the program's
    name, redirections left out, as DOSBox's shell passes them."""
    return level_of(parse(line).tail.strip(BLANKS))


def level_problem(line):
    """None when every shell of SHELLS gives `line`'s program the level the
    line shows; otherwise what one gives instead."""
    for shell in SHELLS:
        command = parse(line, shell)
        real = level_of(command.tail)
        if real != meant_level(line):
            return "%r gives the tail %r on %s: level %r, not %r" % (
                line, command.tail, shell, real, meant_level(line))
    return None


def redirection_problem(line):
    """None when the shells of SHELLS read the same redirections in
    `line`; otherwise how they read them."""
    read = {shell: parse(line, shell).redirections for shell in SHELLS}
    if len(set(map(tuple, read.values()))) == 1:
        return None
    return "%r redirects %s" % (line, ", ".join(
        "%s on %s" % (" ".join(names) or "nothing", shell)
        for shell, names in read.items()))


def batch_files_shown(manual):
    """The batch files that the DOS manual `manual` (CR LF or LF lines)
    shows whole, to be copied as they stand: each paragraph that begins
    with ECHO OFF at the start of a line, as a list of its lines. They
    are not indented, since a label must start its line on DOS."""
    paragraphs = re.split(r"\n[ \t]*\n", manual.replace("\r\n", "\n"))
    return [p.split("\n") for p in paragraphs if p.startswith("ECHO OFF\n")]
