#include "level_check/help_request.h"

#include <stdint.h>

#include "level_check/banner.h"
#include "level_check/variables.h"
#include "runtime/console.h"
#include "runtime/keyboard.h"
#include "runtime/text.h"

namespace level_check {
namespace {

using runtime::left_equal;

// Each page is one text: its lines, each ended by a newline.

// Rows 5 to 19 of the first page, after the banner.
constexpr char kFirstPage[] =
    "HELP...\n"
    "You are asking alot from a free program.  But here goes..\n"
    "\n"
    "Moltvane is for use with DOS HOOKS, DOORS, or LOGINx.BAT\n"
    "It is simply a COMMAND driven program.\n"
    "\n"
    "There are only TWO valid command lines \n"
    "\n"
    "MOLTVANE ? or /H\n"
    "\n"
    "and\n"
    "\n"
    "MOLTVANE [SECURITY LEVEL AS USED IN MAKEWILD.DAT]\n"
    "\n"
    "Any other commands will cause the program to abort!\n";

// Rows 5 to 16 of the second page, after the banner; the last four lines
// sign it.
constexpr char kSecondPage[] =
    "The program exits with an ERRORLEVEL of 1 if the Security Level\n"
    "on the command line and that of the caller on line match.\n"
    "\n"
    "If they DO NOT MATCH then it exits with an ERRORLEVEL of 255\n"
    "\n"
    "\n"
    "Hope this helps.\n"
    "\n"
    "Author: the Moltvane developers\n"
    "Board: none (no bulletin board)\n"
    "Telephone: none (no number, no modem)\n"
    "Network: none\n";

constexpr int16_t kPromptRow = 23;
constexpr int16_t kPromptColumn = 30;

// Prints every line of `page` with print_line (the newline is not printed).
void print_page(const char* page) {
  while (*page != '\0') {
    uint16_t length = 0;
    while (page[length] != '\n') ++length;
    runtime::print_line(runtime::Literal(page, length));
    page += length + 1;
  }
}

void wait_any_key() {
  runtime::locate(kPromptRow, kPromptColumn);
  runtime::print_line("Press any key");
  while (runtime::poll_key().length() == 0) {
  }
}

}  // namespace

void check_help_request() {
  // The left parts are only compared, and making them could not fail here
  // (no temporary is live, and the text space holds only the version and
  // the tail), so they are compared without being made.
  if (left_equal(variables.tail_copy, 1, "?")) {
    variables.help_flag = 1;
  } else if (left_equal(variables.tail_copy, 2, "/H")) {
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
