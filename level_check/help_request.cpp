#include "level_check/help_request.h"

#include "level_check/banner.h"
#include "level_check/variables.h"
#include "runtime/console.h"
#include "runtime/keyboard.h"
#include "runtime/text.h"

namespace level_check {
namespace {

using runtime::equal;
using runtime::left;

// Rows 5 to 19 of the first page, after the banner.
constexpr runtime::Literal kFirstPage[] = {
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
    "Any other commands will cause the program to abort!",
};

// Rows 5 to 16 of the second page, after the banner; the last four lines
// sign it.
constexpr runtime::Literal kSecondPage[] = {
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
    "Network: none",
};

constexpr int16_t kPromptRow = 23;
constexpr int16_t kPromptColumn = 30;

template <unsigned N>
void print_page(const runtime::Literal (&lines)[N]) {
  for (const runtime::Literal& line : lines) runtime::print_line(line);
}

void wait_any_key() {
  runtime::locate(kPromptRow, kPromptColumn);
  runtime::print_line("Press any key");
  while (equal(runtime::poll_key(), "")) {
  }
}

}  // namespace

void check_help_request() {
  if (equal(left(variables.tail_copy, 1), "?")) {
    variables.help_flag = 1;
  } else if (equal(left(variables.tail_copy, 2), "/H")) {
    variables.help_flag = 1;
  } else {
    variables.help_flag = 0;
  }
  if (variables.help_flag == 0) return;

  print_page(kFirstPage);
  wait_any_key();

  runtime::clear_screen();
  print_banner();
  print_page(kSecondPage);
  wait_any_key();
}

}  // namespace level_check
