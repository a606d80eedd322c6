// The screen written to files: as a PNG exactly as the display shows it, and as the raw
// screen memory (text mode: the 4000 bytes of character/attribute cells; mode 13h: the 64000
// pixels, then the 768 bytes of the DAC's 6-bit components, so a dump of a picture carries
// its colours); and the screenshot the person asks for with a key.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <variant>

class Pc;

// Writes whichever of the two paths is not empty; a failure is reported on stderr.
void write_screen_dumps(Pc& pc, const std::string& program, const std::string& png_path,
                        const std::string& bin_path);

// Where a screenshot taken at `when` goes: DIR/PROGRAM-YYYYMMDD-HHMMSS.png in local time, with
// -2, -3 ... before the extension while that name is taken.
std::filesystem::path screenshot_path(const std::filesystem::path& dir, const std::string& program,
                                      std::time_t when);
// Writes the screen as the display shows it to screenshot_path(); the path written, or an
// error in one line.
std::variant<std::filesystem::path, std::string> write_screenshot(Pc& pc,
                                                                  const std::string& program,
                                                                  const std::filesystem::path& dir,
                                                                  std::time_t when);
