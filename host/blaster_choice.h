// Which BLASTER line a program's environment gets: the person's own, as their AUTOEXEC.BAT
// would set it, wins over the card's; when the two name different settings the host says so,
// since a card that does not answer at the settings a program reads only says "Unable to
// reset DSP.".
#pragma once

#include <optional>
#include <string>

struct BlasterChoice {
  std::string line;                 // what the environment's BLASTER holds
  std::optional<std::string> note;  // one line for standard error where the two disagree
};

// `host_blaster` is the host environment's BLASTER (null when unset); `card_line` the card's
// settings (--blaster, or the chosen card's usual line).
BlasterChoice choose_blaster(const char* program, const char* host_blaster,
                             const std::string& card_line);
