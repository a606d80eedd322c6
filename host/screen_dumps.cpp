// Screen dumps; see screen_dumps.h.
#include "host/screen_dumps.h"

#include <iostream>

#include "host/png_writer.h"
#include "host/vga_render.h"
#include "platform/pc.h"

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
