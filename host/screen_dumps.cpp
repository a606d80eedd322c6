// Screen dumps; see screen_dumps.h.
#include "host/screen_dumps.h"

#include <algorithm>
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

std::string timed_dump_name(const std::string& path, std::uint64_t ms) {
  if (path.empty()) return {};
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return path + "-" + std::to_string(ms);
  return path.substr(0, dot) + "-" + std::to_string(ms) + path.substr(dot);
}

TimedDumps::TimedDumps(Pc& pc, std::string program, std::vector<std::uint64_t> moments_ms,
                       std::string png_path, std::string bin_path)
    : pc_(pc),
      program_(std::move(program)),
      png_path_(std::move(png_path)),
      bin_path_(std::move(bin_path)),
      moments_ms_(std::move(moments_ms)) {
  std::sort(moments_ms_.begin(), moments_ms_.end());
  moments_ms_.erase(std::unique(moments_ms_.begin(), moments_ms_.end()), moments_ms_.end());
  registration_ = pc_.machine.add_device(this);
}

VirtualTime TimedDumps::next_event() const {
  return next_ < moments_ms_.size() ? moments_ms_[next_] * NS_PER_MS : NEVER;
}

void TimedDumps::on_event(VirtualTime when) {
  (void)when;
  std::uint64_t ms = moments_ms_[next_++];
  write_screen_dumps(pc_, program_, timed_dump_name(png_path_, ms), timed_dump_name(bin_path_, ms));
}
