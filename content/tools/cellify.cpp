// cellify: turns a painted picture (a binary PPM) into text-mode cells through the converter
// of screenfx/cell_search.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "screenfx/cell_search.h"

namespace {
// Runs as one pass from the command line to a cell file. The argument loop fills the grid size,
// the search options and the two paths. The picture is then read whole into memory and its size
// checked against the grid, and cells_from_picture does the conversion. The output file is opened
// only after that, so bad arguments or a bad picture leave an existing output untouched. Each
// failure ends the run through fail with exit code 1.
constexpr std::string_view USAGE =
    "usage: cellify --columns N --rows M [--diffuse F] [--texture F] [--edges F] [--lift F]\n"
    "               [--sharpen F] [--colours N,N,...] IN.ppm OUT.bin\n"
    "Converts a binary PPM of N*8 x M*16 pixels into N x M character/attribute cells\n"
    "(code page 437 blocks and shades, background colours 0-7). --diffuse (default 0.5) is\n"
    "the share of each cell's error passed on to its neighbours, --texture (default 0.1)\n"
    "how much a shade's dither pattern counts against it, --edges (default 1) the weight of\n"
    "the steps inside a cell, --lift (default 0, below 1) how far dark tones are raised,\n"
    "--sharpen (default 0) how far each block is pushed from the mean of its neighbours,\n"
    "--colours the VGA colours (0-15) the cells may use (default all; 0 is always allowed).\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "cellify: %s\n", message.c_str());
  return 1;
}

// A binary PPM with maxval 255 and no comments, as our painter writes it.
bool read_ppm(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgb,
              std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = "cannot open " + path, false;
  std::string magic;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  // A comment in the header makes a number fail to parse, so !in catches it too. The size limit
  // bounds the buffer below to 8192 x 8192 x 3 = 201,326,592 bytes.
  if (!in || magic != "P6" || maxval != 255 || width <= 0 || height <= 0 || width > 8192 ||
      height > 8192)
    return error = path + " is not a binary PPM of at most 8192x8192 with maxval 255", false;
  // Exactly one whitespace byte separates maxval from the pixels. Left unread, it would shift
  // every colour channel by one byte.
  in.get();
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (in.gcount() != static_cast<std::streamsize>(rgb.size()))
    return error = path + " ends before its pixels do", false;
  return true;
}

// The whole text must be a number: empty text leaves end at text, and "5x" leaves it at the x. NaN
// fails the range comparisons. out is written even when the result is false.
bool parse_number(const char* text, double low, double high, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
  int columns = 0, rows = 0;
  screenfx::CellSearchOptions options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Null when the option is the last argument, so each option that takes a value tests v before
    // parsing it.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    double number = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE.data(), stdout);
      return 0;
    } else if (a == "--columns" || a == "--rows") {
      if (v == nullptr || !parse_number(v, 1, 1000, number))
        return fail(std::string(a) + " needs a number from 1 to 1000");
      (a == "--columns" ? columns : rows) = static_cast<int>(number);
      ++i;
    } else if (a == "--diffuse" || a == "--texture" || a == "--edges" || a == "--sharpen") {
      if (v == nullptr || !parse_number(v, 0, 4, number))
        return fail(std::string(a) + " needs a number from 0 to 4");
      (a == "--diffuse"   ? options.diffuse
       : a == "--texture" ? options.texture
       : a == "--edges"   ? options.edges
                          : options.sharpen) = number;
      ++i;
    } else if (a == "--colours") {
      if (v == nullptr) return fail("--colours needs a list of colours 0-15");
      // Assigning here makes a repeated --colours replace the earlier list instead of adding to
      // it.
      options.colours = 1;  // black: the blank a full block in a dark colour becomes
      std::string_view list = v;
      while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string item(list.substr(0, comma));
        // The range test runs first, so the cast sees only 0 to 15; the comparison then rejects
        // fractions such as 1.5.
        if (!parse_number(item.c_str(), 0, 15, number) || number != static_cast<int>(number))
          return fail("--colours needs a list of colours 0-15, not " + std::string(v));
        // One bit per colour: "4,7" gives 1 | 16 | 128 = 145.
        options.colours =
            static_cast<std::uint16_t>(options.colours | 1u << static_cast<int>(number));
        list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
      }
      ++i;
    } else if (a == "--lift") {
      if (v == nullptr || !parse_number(v, 0, 0.95, number))
        return fail("--lift needs a number from 0 to 0.95");
      options.lift = number;
      ++i;
    } else if (a.starts_with("--")) {
      return fail("unknown option " + std::string(a) + "\n" + std::string(USAGE));
    } else {
      files.emplace_back(a);
    }
  }
  // Zero means the option was not given, since parsing accepts nothing below 1.
  if (files.size() != 2 || columns == 0 || rows == 0)
    return fail("missing arguments\n" + std::string(USAGE));

  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;
  if (!read_ppm(files[0], width, height, rgb, error)) return fail(error);
  // An 80 x 25 grid needs 640 x 400 pixels. The reader's 8192 limit caps the rows at 512, although
  // --rows takes up to 1000.
  if (width != columns * screenfx::CELL_PIXELS_WIDE || height != rows * screenfx::CELL_PIXELS_HIGH)
    return fail(files[0] + " is " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels, expected " + std::to_string(columns * screenfx::CELL_PIXELS_WIDE) + "x" +
                std::to_string(rows * screenfx::CELL_PIXELS_HIGH));

  std::vector<std::uint8_t> cells = screenfx::cells_from_picture(rgb, columns, rows, options);
  std::ofstream out(files[1], std::ios::binary | std::ios::trunc);
  if (!out) return fail("cannot create " + files[1]);
  out.write(reinterpret_cast<const char*>(cells.data()),
            static_cast<std::streamsize>(cells.size()));
  // Flushing here brings out errors on bytes still buffered, such as a full disk, while they can
  // still change the exit code.
  if (!out.flush()) return fail("cannot write " + files[1]);
  return 0;
}
