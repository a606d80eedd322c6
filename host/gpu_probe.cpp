// The graphics processor probe; see gpu_probe.h.
#include "host/gpu_probe.h"

#include <SDL.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "host/quiet_stderr.h"

namespace {
constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
// GL renderers that are programs on the CPU, by the words in their names.
constexpr std::array<std::string_view, 6> SOFTWARE_RENDERERS = {
    "llvmpipe", "softpipe", "Software", "swrast", "SwiftShader", "Microsoft Basic"};

bool starts_with_then_digit(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
         std::isdigit(static_cast<unsigned char>(name[prefix.size()])) != 0;
}

#ifdef __linux__
// The device files that could lead to a graphics processor: /dev/dri's nodes, /dev's own.
std::vector<std::filesystem::path> candidate_devices() {
  std::vector<std::filesystem::path> found;
  for (const char* folder : {"/dev/dri", "/dev"}) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
      found.push_back(it->path());
  }
  return found;
}

// Mesa's switch that keeps GL on the CPU whatever the machine has.
bool gl_forced_to_software() {
  const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return value != nullptr && *value != 0 && std::string_view(value) != "0" &&
         std::string_view(value) != "false";
}
#endif
}  // namespace

bool lists_gpu_device(const std::vector<std::filesystem::path>& devices) {
  for (const std::filesystem::path& device : devices) {
    const std::string name = device.filename().string();
    const std::string folder = device.parent_path().string();
    if (folder == "/dev/dri" && starts_with_then_digit(name, "renderD")) return true;
    if (folder == "/dev" && (starts_with_then_digit(name, "nvidia") || name == "dxg")) return true;
  }
  return false;
}

bool hardware_gpu_available(std::string& renderer) {
  renderer.clear();
#ifdef __linux__
  if (gl_forced_to_software() || !lists_gpu_device(candidate_devices())) return false;
#endif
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
