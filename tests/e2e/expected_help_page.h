// The help pages as the tests expect them. The first page's lines, from
// row 5 of the screen on, are each ended by CR LF on a redirected standard
// output, where the cases table writes them as @FIRST_HELP_PAGE@. The Python
// tests read those lines from here (tests/dos_harness/shared_case_table.py).
#pragma once

#include "tests/e2e/expected_banner.h"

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

// The second page's lines, from row 5 on.
inline constexpr const char* kSecondHelpPage[] = {
    "The program exits with an ERRORLEVEL of 1 if the Security Level",
    "on the command line and that of the caller on line match.",
    "",
    "If they DO NOT MATCH then it exits with an ERRORLEVEL of 255",
    "",
    "",
    "Hope this helps.",
    "",
    "Author: the Moltvane developers",
    "Board: none (no bulletin board)",
    "Telephone: none (no number, no modem)",
    "Network: none"};

// The screen of each page on 40 columns while the program waits, rows 1 to
// 24: the long lines wrap (a line of exactly 40 bytes leaves its trailing
// blank at column 40), and the prompt, which does not fit after column 30,
// takes row 24 and scrolls the banner's first row away.
inline constexpr const char* kFirstHelpScreen40[] = {
    kAttributionLine,
    "",
    "",
    "HELP...",
    "You are asking alot from a free program.",
    "  But here goes..",
    "",
    "Moltvane is for use with DOS HOOKS, DOOR",
    "S, or LOGINx.BAT",
    "It is simply a COMMAND driven program.",
    "",
    "There are only TWO valid command lines ",
    "",
    "MOLTVANE ? or /H",
    "",
    "and",
    "",
    "MOLTVANE [SECURITY LEVEL AS USED IN MAKE",
    "WILD.DAT]",
    "",
    "Any other commands will cause the progra",
    "m to abort!",
    "Press any key"};

inline constexpr const char* kSecondHelpScreen40[] = {
    kAttributionLine,
    "",
    "",
    "The program exits with an ERRORLEVEL of ",
    "1 if the Security Level",
    "on the command line and that of the call",
    "er on line match.",
    "",
    "If they DO NOT MATCH then it exits with ",
    "an ERRORLEVEL of 255",
    "",
    "",
    "Hope this helps.",
    "",
    "Author: the Moltvane developers",
    "Board: none (no bulletin board)",
    "Telephone: none (no number, no modem)",
    "Network: none",
    "",
    "",
    "",
    "",
    "Press any key"};

}  // namespace expected
