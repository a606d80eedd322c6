// PC keys by name and by character on a US keyboard: the make scan code and the character
// the BIOS reports, shared by the input scripts, the window and the terminal front-ends.
#pragma once

#include <optional>
#include <string_view>

#include "platform/chips/keyboard.h"

// Up Down Left Right PgUp PgDn Home End Ins Del Esc Enter Space Tab Backspace F1-F12,
// matched without regard to case.
std::optional<PcKey> key_for_name(std::string_view name);
// The key that types this CP437 character (shifted where needed). Characters no key types
// come as scan code 0, as Alt+keypad entry gives them.
PcKey key_for_char(unsigned char c);
// Ctrl+letter (character 01h-1Ah) and Alt+key (character 0, the key's scan code). Alt works
// for letters and the keys whose Alt code is their own scan code ([ ] ; ' ` \ , . /).
std::optional<PcKey> key_for_ctrl(char c);
std::optional<PcKey> key_for_alt(char c);
