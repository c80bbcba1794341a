// The first help page as the tests expect it: its lines from row 5 of the
// screen on, each ended by CR LF on a redirected standard output, where the
// cases table writes them as @FIRST_HELP_PAGE@. The Python tests read the
// lines from here (tests/dos_harness/shared_case_table.py).
#pragma once

namespace expected {

inline constexpr const char* kFirstHelpPage[] = {
    "HELP...",
    "You are asking alot from a free program.  But here goes..",
    "",
    "Moltvane is for use with DOS HOOKS, DOORS, or LOGINx.BAT",
    "It is simply a COMMAND driven program.",
    "",
    "There are only TWO valid command lines ",
    "",
    "MOLTVANE ? or /H",
    "",
    "and",
    "",
    "MOLTVANE [SECURITY LEVEL AS USED IN MAKEWILD.DAT]",
    "",
    "Any other commands will cause the program to abort!"};

}  // namespace expected
