// The graphics processor probe; see gpu_probe.h.
#include "host/gpu_probe.h"

#include <SDL.h>

#include <array>
#include <string_view>

#include "host/quiet_stderr.h"

namespace {
constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
// GL renderers that are programs on the CPU, by the words in their names.
constexpr std::array<std::string_view, 6> SOFTWARE_RENDERERS = {
    "llvmpipe", "softpipe", "Software", "swrast", "SwiftShader", "Microsoft Basic"};
}  // namespace

bool hardware_gpu_available(std::string& renderer) {
  renderer.clear();
  QuietStderr quiet;  // drivers talk while they are looked for
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window == nullptr) return false;
  bool hardware = false;
  if (SDL_GLContext context = SDL_GL_CreateContext(window)) {
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get != nullptr ? get(GL_RENDERER_NAME) : nullptr;
    if (name != nullptr) {
      renderer = reinterpret_cast<const char*>(name);
      hardware = true;
      for (std::string_view word : SOFTWARE_RENDERERS)
        if (renderer.find(word) != std::string::npos) hardware = false;
    }
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(window);
  return hardware;
}
