// Sysop chat: Alt-C on the local keyboard breaks in on the call for a line chat between the
// sysop and the caller. Both sides see what both type (the sysop in yellow, the caller in
// light cyan), the caller's minutes and the inactivity watch stand still, and Esc on the local
// keyboard ends it. The log gets a line at the start and at the end, and the caller's wish to
// chat (the status bar's "[WANTS CHAT]") is taken as met.
#pragma once

#include <cstdint>

namespace door {

constexpr std::uint8_t SYSOP_CHAT_SCAN = 46;  // Alt-C
constexpr std::uint16_t CHAT_START_TEXT = 69, CHAT_END_TEXT = 71;
constexpr std::uint8_t CHAT_SYSOP_COLOUR = 14, CHAT_CALLER_COLOUR = 11;

void sysop_chat();

}  // namespace door
