// The sysop's view of what the caller gets: text written through the door's output channel
// carries the caller's terminal codes (a display file's ANSI colours and cursor moves, or
// AVATAR codes for an AVATAR caller), which the local screen acts on instead of showing them
// as characters, the way a console driver for ANSI does.
#pragma once

#include <string>
#include <string_view>

namespace door {

// Writes to the local screen, acting on the terminal codes; a code cut between two writes is
// finished by the next one.
void local_screen_write(std::string_view text);
void local_screen_reset();

}  // namespace door
