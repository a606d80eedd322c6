// The screen written to files: as a PNG exactly as the display shows it, and as the raw
// screen memory (text mode: the 4000 bytes of character/attribute cells; mode 13h: the 64000
// pixels, then the 768 bytes of the DAC's 6-bit components, so a dump of a picture carries
// its colours).
#pragma once

#include <string>

class Pc;

// Writes whichever of the two paths is not empty; a failure is reported on stderr.
void write_screen_dumps(Pc& pc, const std::string& program, const std::string& png_path,
                        const std::string& bin_path);
