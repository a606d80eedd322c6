// Whether the window's picture should be scaled by a graphics processor: only a real one, as
// OpenGL names it. Where GL is itself software (Mesa's llvmpipe under Xvfb or in a virtual
// machine) painting the window's own framebuffer on the CPU costs far less.
#pragma once

#include <string>

// Opens a hidden OpenGL window for a moment; `renderer` gets GL's name for what draws.
bool hardware_gpu_available(std::string& renderer);
