// Keys typed into the BIOS keyboard buffer, as the local keyboard's interrupt would put them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"

void bios_type_key(Machine& m, std::uint16_t word);  // scan code high, character low
void bios_type_text(Machine& m, std::string_view text);
