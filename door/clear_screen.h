// The clear screen of door mode, on both sides, and the node messages (NODEn.RA) the host
// leaves for the caller, shown after each clear screen. It waits for the caller's Enter where
// a message asks for one, so it sits above the key wait.
#pragma once

namespace door {

void door_clear_screen();
void show_node_messages();
void clear_screen_reset();

}  // namespace door
