// Screen dumps; see screen_dumps.h.
#include "host/screen_dumps.h"

#include <iostream>
#include <system_error>

#include "host/png_writer.h"
#include "host/vga_render.h"
#include "platform/pc.h"

// Saves the emulated screen either as a rendered PNG or as raw video memory. Both PNG routes
// render the current view at the machine's present time and hand the pixels to the PNG writer. The
// dump reports failures on stderr and carries on, so a failed PNG does not stop the raw dump,
// while the screenshot route returns its error to the caller.
void write_screen_dumps(Pc& pc, const std::string& program, const std::string& png_path,
                        const std::string& bin_path) {
  Machine& m = pc.machine;
  if (!png_path.empty()) {
    Image image;
    render_vga(vga_view(pc), m.now(), image);
    if (auto e = write_png(png_path, image.width, image.height, image.rgb))
      std::cerr << program << ": --dump-screen: " << *e << "\n";
  }
  if (!bin_path.empty()) {
    std::vector<std::uint8_t> bytes;
    if (pc.vga.mode() == MODE_GRAPHICS) {
      // A real-mode segment times 16 is its linear address.
      const std::uint8_t* pixels = m.host_ptr(std::uint32_t{GRAPHICS_SEGMENT} << 4);
      bytes.assign(pixels, pixels + GRAPHICS_WIDTH * GRAPHICS_HEIGHT);
      bytes.insert(bytes.end(), pc.vga.dac().begin(), pc.vga.dac().end());
    } else {
      // Under DESQview the program writes to the shadow screen, which is what shows.
      const std::uint8_t* text = m.host_ptr(m.text_screen_linear());
      bytes.assign(text, text + TEXT_CELLS * 2);
    }
    if (auto e = write_file(bin_path, bytes))
      std::cerr << program << ": --dump-cells: " << *e << "\n";
  }
}

std::filesystem::path screenshot_path(const std::filesystem::path& dir, const std::string& program,
                                      std::time_t when) {
  std::tm local{};
  // The reentrant form fills the local struct rather than the C library's shared one.
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string stem = program + "-" + stamp;
  std::filesystem::path path = dir / (stem + ".png");
  std::error_code ec;
  // With an error code, exists() returns false on failure instead of throwing, so an unreadable
  // directory ends the search with the current name.
  for (int n = 2; std::filesystem::exists(path, ec); ++n)
    path = dir / (stem + "-" + std::to_string(n) + ".png");
  return path;
}

std::variant<std::filesystem::path, std::string> write_screenshot(Pc& pc,
                                                                  const std::string& program,
                                                                  const std::filesystem::path& dir,
                                                                  std::time_t when) {
  const std::filesystem::path path = screenshot_path(dir, program, when);
  Image image;
  render_vga(vga_view(pc), pc.machine.now(), image);
  if (auto e = write_png(path.string(), image.width, image.height, image.rgb)) return *e;
  return path;
}
