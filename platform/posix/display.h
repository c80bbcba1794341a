// The PC text display on a terminal: the emulated PC screen
// (platform/emulated_pc), a grid of cells like display memory of the size the
// runtime chose, drawn on the terminal as far as the terminal reaches as it
// changes. The pc:: video functions are implemented in display.cpp.
#pragma once

#include <stdint.h>

#include <string>

namespace posix_port {

// The BIOS teletype of the emulated screen, as the DOS console device uses it
// for output to the screen (emulated_pc::Screen::teletype), drawn.
void teletype(uint8_t byte);

// Draws the whole display anew when the terminal was taken again after a
// stop; for the places that wait without drawing.
void redraw_if_taken_again();

// For the end of the run: when text was written where the terminal does not
// reach (past its last row or column), the line for standard error that says
// what size the screen needs, else nothing.
std::string cut_off_note();

}  // namespace posix_port
