// Whether a window manager looks after the window: only one puts a window in fullscreen when
// asked (and frames it). Without one, as on a bare X server, the window has to cover the
// screen itself; SDL would believe it fullscreen while it kept its size.
#pragma once

#include <SDL.h>

// True where the window system is not X11 (its compositor is the manager), or when the X
// screen names a window manager that follows the desktop conventions (EWMH).
bool window_manager_present(SDL_Window* window);
