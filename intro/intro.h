// The intro's main sequence: card settings from BLASTER, sound output up, the module
// "cp-quern.s3m" loaded and playing from the timer interrupt while the screen show runs,
// then everything stopped and released. The exit chain closes the player and the card.
#pragma once

#include <cstdint>
#include <vector>

#include "intro/blaster.h"
#include "platform/far_ptr.h"

namespace intro {

constexpr const char* INTRO_MODULE_FILE = "cp-quern.s3m";
constexpr std::uint32_t INTRO_MIX_RATE = 44100;

// Program state: the card settings and the module reference (nil until loaded).
extern SbSettings intro_settings;
extern FarPtr intro_module;

// Unit initialisation of the intro's own state.
void intro_init();
// The units' initialisations in link order, then the main sequence.
std::vector<void (*)()> intro_unit_inits();
void intro_main();

}  // namespace intro
