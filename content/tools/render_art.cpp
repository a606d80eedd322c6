// render_art: draws a piece of text-mode art to PNG through the window front-end's own VGA
// renderer, in the BIOS's mode-3 colours with blink on, so the picture is the one the
// programs show. A picture taller than the screen is drawn 25 rows at a time and stacked.
// When cells blink, a second picture shows the moment they are off.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ansi_art.h"
#include "host/png_writer.h"
#include "host/vga_render.h"

namespace {
constexpr std::string_view USAGE =
    "usage: render_art --columns N --rows M IN.ans|IN.bin OUT.png\n"
    "Renders N x M cells (N at most 80) as the VGA shows them in text mode with blink on.\n"
    "If any cell blinks, OUT-blink-off.png shows the frames in which it is dark.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "render_art: %s\n", message.c_str());
  return 1;
}

// Mode 3's palette as the BIOS leaves it: text colours through the attribute palette onto
// the first 64 DAC entries, which hold the EGA's rgbRGB colours.
VgaView default_text_view() {
  VgaView view;
  constexpr std::array<std::uint8_t, 16> ATTRIBUTE = {
      0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  view.attribute_palette = ATTRIBUTE;
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int high_bit, int low_bit) {
      return static_cast<std::uint8_t>(((i >> high_bit) & 1) * 0x2A + ((i >> low_bit) & 1) * 0x15);
    };
    view.dac[i * 3] = level(2, 5);
    view.dac[i * 3 + 1] = level(1, 4);
    view.dac[i * 3 + 2] = level(0, 3);
  }
  view.blink_enabled = true;
  return view;
}

Image render(const ArtCells& art, std::uint64_t frame) {
  Image out;
  out.width = art.columns * CELL_WIDTH;
  out.height = art.rows * CELL_HEIGHT;
  out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
  VgaView view = default_text_view();
  std::vector<std::uint8_t> screen(TEXT_CELLS * 2);
  view.text = screen.data();
  for (int top = 0; top < art.rows; top += int{TEXT_ROWS}) {
    std::fill(screen.begin(), screen.end(), 0);
    int rows = std::min(int{TEXT_ROWS}, art.rows - top);
    for (int y = 0; y < rows; ++y)
      std::copy_n(&art.cells[static_cast<std::size_t>(top + y) * art.columns * 2], art.columns * 2,
                  &screen[static_cast<std::size_t>(y) * TEXT_COLUMNS * 2]);
    Image page;
    render_vga_frame(view, frame, page);
    for (int y = 0; y < rows * CELL_HEIGHT; ++y)
      std::copy_n(&page.rgb[static_cast<std::size_t>(y) * page.width * 3], out.width * 3,
                  &out.rgb[(static_cast<std::size_t>(top) * CELL_HEIGHT + y) * out.width * 3]);
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  int columns = 0, rows = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE.data(), stdout);
      return 0;
    } else if (a == "--columns" || a == "--rows") {
      char* end = nullptr;
      long v = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
      if (end == nullptr || *end != '\0' || v <= 0 || v > (a == "--columns" ? 80 : 1000))
        return fail(std::string(a) + " needs a number from 1 to " +
                    (a == "--columns" ? "80" : "1000"));
      (a == "--columns" ? columns : rows) = static_cast<int>(v);
      ++i;
    } else if (a.starts_with("--")) {
      return fail("unknown option " + std::string(a) + "\n" + std::string(USAGE));
    } else {
      files.emplace_back(a);
    }
  }
  if (files.size() != 2 || columns == 0 || rows == 0)
    return fail("missing arguments\n" + std::string(USAGE));

  std::ifstream in(files[0], std::ios::binary);
  if (!in) return fail("cannot open " + files[0]);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  ArtCells art;
  bool binary = files[0].size() > 4 && files[0].ends_with(".bin");
  std::string error = binary ? parse_binary_art(bytes, columns, rows, art)
                             : parse_ansi_art(bytes, columns, rows, art);
  if (!error.empty()) return fail(files[0] + ": " + error);

  Image on = render(art, 0);
  if (auto e = write_png(files[1], on.width, on.height, on.rgb)) return fail(*e);
  bool blinks = false;
  for (std::size_t i = 1; i < art.cells.size(); i += 2) blinks = blinks || (art.cells[i] & 0x80);
  if (blinks) {
    std::string off = files[1].substr(0, files[1].size() - 4) + "-blink-off.png";
    Image dark = render(art, CHARACTER_BLINK_PERIOD / 2);
    if (auto e = write_png(off, dark.width, dark.height, dark.rgb)) return fail(*e);
  }
  return 0;
}
