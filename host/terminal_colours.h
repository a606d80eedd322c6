// The colours a terminal is sent: 24-bit where it says it takes them, else the nearest of
// xterm's 256-colour cube and grey ramp, else the nearest of the VGA's 16 text colours as
// the ANSI 16 (the VGA's order and the ANSI order differ: red and blue trade places).
#pragma once

#include <string>
#include <string_view>

#include "host/vga_render.h"

enum class TerminalColours { automatic, truecolor, palette256, ansi16 };

// What the terminal takes, from its environment: COLORTERM=truecolor or 24bit, or a TERM
// naming direct colour, says 24-bit; a TERM naming 256 colours says 256; anything else
// gets the 16 every colour terminal has.
TerminalColours terminal_colours_from(std::string_view colorterm, std::string_view term);

// The xterm palette entry nearest a colour: 16-231 the 6x6x6 cube, 232-255 the greys (the
// first 16 are left out: terminals set them as they please).
int nearest_xterm_256(Rgb c);
// The VGA text colour (0-15, the attribute's order) nearest a colour in the BIOS's palette.
int nearest_vga_16(Rgb c);

// The SGR sequence that sets a cell's foreground and background in that many colours
// (`automatic` counts as truecolor).
std::string sgr_colours(Rgb foreground, Rgb background, TerminalColours colours);
