"""The model of the DOS shells' command lines (tests/dos_harness/
dos_command_line.py) against the rules measured on MS-DOS 2.0's and 2.11's
COMMAND.COM and FreeCOM, and the release test's label rule
(tests/release/check_command_lines.py) against MS-DOS 2's.

Usage: dos_command_line_test.py SOURCE_DIRECTORY"""

import sys
import unittest

sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else ".")
from tests.dos_harness import dos_command_line  # noqa: E402
from tests.release import check_command_lines  # noqa: E402

# A line, then its tail and redirections on FreeCOM and on MS-DOS 2.x.
CASES = [
    ("MOLTVANE NEWUSER<NUL", " NEWUSER", ["<NUL"], " NEWUSER", ["<NUL"]),
    # The blank before the < stays; those after it go with the redirection.
    ("MOLTVANE NEWUSER <NUL", " NEWUSER ", ["<NUL"], " NEWUSER ", ["<NUL"]),
    ("MOLTVANE NEWUSER< NUL", " NEWUSER", ["<NUL"], " NEWUSER", ["<NUL"]),
    ("MOLTVANE NEWUSER ", " NEWUSER ", [], " NEWUSER ", []),
    ("MOLTVANE <NUL NEWUSER", "  NEWUSER", ["<NUL"], "  NEWUSER", ["<NUL"]),
    # The 2.x shells read a file name up to the next blank.
    ("MOLTVANE NEWUSER<NUL>O.TXT", " NEWUSER", ["<NUL", ">O.TXT"],
     " NEWUSER", ["<NUL>O.TXT"]),
    ("MOLTVANE<NUL NEWUSER>O.TXT", " NEWUSER", ["<NUL", ">O.TXT"],
     " NEWUSER", ["<NUL", ">O.TXT"]),
    ("MOLTVANE<NUL> O.TXT NEWUSER", " NEWUSER", ["<NUL", ">O.TXT"],
     " O.TXT NEWUSER", ["<NUL>"]),
    ("MOLTVANE NEWUSER>>LOG.TXT", " NEWUSER", [">>LOG.TXT"], " NEWUSER",
     [">>LOG.TXT"]),
    # A pipe ends the command; a leading @ belongs to the shell.
    ("@MOLTVANE NEWUSER|MORE", " NEWUSER", [], " NEWUSER", []),
]


class DosCommandLineTest(unittest.TestCase):

    def test_tail_and_redirections_on_each_shell(self):
        for line, tail, redirections, tail_2, redirections_2 in CASES:
            for shell, want in (("FreeCOM", (tail, redirections)),
                                ("MS-DOS 2.x", (tail_2, redirections_2))):
                with self.subTest(line=line, shell=shell):
                    command = dos_command_line.parse(line, shell)
                    self.assertEqual(command.name, line.lstrip("@")[:8])
                    self.assertEqual((command.tail, command.redirections),
                                     want)

    def test_a_line_is_refused_where_a_shell_differs_from_it(self):
        for line, tail, redirections, tail_2, redirections_2 in CASES:
            with self.subTest(line=line):
                meant = tail.strip() == tail_2.strip() == "NEWUSER"
                level_given = tail.lstrip() == tail_2.lstrip() == "NEWUSER"
                self.assertEqual(
                    dos_command_line.level_problem(line) is None,
                    meant and level_given)
                self.assertEqual(
                    dos_command_line.redirection_problem(line) is None,
                    redirections == redirections_2)

    def test_labels_longer_than_ms_dos_2_finds(self):
        cases = [
            (["GOTO ABCDEFGH", ":ABCDEFGH"], []),
            (["IF ERRORLEVEL 1 GOTO NOVERDICT"], ["NOVERDICT"]),
            (["goto :noverdict"], ["noverdict"]),
            ([":NOVERDICT", "GOTO END"], ["NOVERDICT"]),
            # A label starts its line; an indented one is another rule's.
            (["REM :NOVERDICT is not a label"], []),
        ]
        for lines, too_long in cases:
            with self.subTest(lines=lines):
                problems = check_command_lines.label_problems(lines)
                self.assertEqual(len(problems), len(too_long), problems)
                for label, problem in zip(too_long, problems):
                    self.assertIn(label, problem)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
