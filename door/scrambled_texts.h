// The status bar's own texts (the about page, the EMSI labels and the sysop key legend), kept
// scrambled in the program so that they do not show as plain text in its file.
#pragma once

#include <string>

namespace door {

enum class BarText {
  about_1,
  about_2,
  emsi_none,      // no EMSI session
  emsi_software,  // in front of the caller's software name
  emsi_version,   // in front of its last word
  legend_1,
  legend_2,
};

std::string bar_text(BarText which);  // unscrambled

}  // namespace door
