// The glyphs of the PC's character set (code page 437) as Unicode, for
// drawing display cells on a UTF-8 terminal and for reading characters
// typed on one.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace posix_port {

// The Unicode code point that the PC shows for `byte` (0 shows as a blank).
char32_t cp437_code_point(uint8_t byte);

// Writes the UTF-8 form of `byte`'s glyph into `out` (room for 4 bytes) and
// returns its length. Without UTF-8, bytes 20h to 7Eh are written as
// themselves, 00h as a blank and every other byte as '?'.
size_t cp437_glyph(uint8_t byte, bool utf8, char out[4]);

// The byte whose glyph is `code_point`, or -1 when the character set has
// none. Only bytes 80h to FFh are looked up; ASCII needs no table.
int cp437_byte_for(char32_t code_point);

}  // namespace posix_port
