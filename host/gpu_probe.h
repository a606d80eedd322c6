// Whether the window's picture should be scaled by a graphics processor: only a real one, as
// OpenGL names it. Where GL is itself software (Mesa's llvmpipe under Xvfb or in a virtual
// machine) painting the window's own framebuffer on the CPU costs far less.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Opens a hidden OpenGL window for a moment; `renderer` gets GL's name for what draws. A
// Linux host without a graphics processor's device file has nothing for GL but software,
// and is answered without a GL context (loading a software renderer costs a tenth of a
// second of the processor).
bool hardware_gpu_available(std::string& renderer);

// Whether one of these device files is a way to a graphics processor that GL drives: a DRI
// render node, NVIDIA's own driver's device, WSL's paravirtual one.
bool lists_gpu_device(const std::vector<std::filesystem::path>& devices);
