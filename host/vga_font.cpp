// The embedded character set; the rows are generated from the 9-dot font's outline at build time.
#include "host/vga_font.h"

const std::array<std::uint8_t, 256 * GLYPH_HEIGHT> VGA_FONT_9X16 = {
#include "host/vga_font_data.inc"
};
