// The standard output channel of door mode: text goes to the local screen (which acts on the
// caller's terminal codes, local_screen.h) and, byte by byte, to the caller. Inline colour
// codes (a grave accent, A, an attribute in decimal, a colon) become colour changes on both
// sides instead of text.
#pragma once

#include <string_view>

namespace door {

void door_output(std::string_view text);
// The same without colour codes: for display files, whose bytes go out as they are.
void door_output_plain(std::string_view text);
void door_output_reset();  // forget a colour code cut in half by the last write
// Sends what is held of a possible code as text: before a key wait and at exit.
void door_output_flush();
// The door's own hang-up (inactivity, the sysop's Alt-H, a lockout): everything written so far
// reaches the caller first, within a short wait, then DTR drops.
void door_hang_up();

}  // namespace door
