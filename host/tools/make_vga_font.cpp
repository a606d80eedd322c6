// Build-time tool: turns an 8x16 Linux console font (PSF1 or PSF2, gzipped or not, with a
// Unicode table) into the 256-glyph code page 437 set the VGA renderer embeds. Every code
// except 00h, 20h and FFh must find a glyph that sets at least one pixel, or the build fails.
//   make_vga_font FONT.psf.gz OUTPUT.inc
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/cp437.h"

namespace {

constexpr int GLYPH_HEIGHT = 16;
constexpr std::uint32_t PSF2_MAGIC = 0x864AB572;
constexpr std::uint32_t PSF2_HAS_UNICODE_TABLE = 1;
constexpr std::uint8_t PSF1_MODE_512 = 0x01;
constexpr std::uint8_t PSF1_MODE_HAS_TABLE = 0x02;
constexpr std::uint8_t PSF1_MODE_HAS_SEQ = 0x04;

// Fonts disagree on a few code points for the same ROM picture; try these when the first
// choice is missing. (CP437 code, alternative code point)
constexpr std::array<std::pair<std::uint8_t, char32_t>, 8> ALTERNATIVES = {{
    {0xE1, 0x03B2},  // sharp s drawn as beta
    {0xE6, 0x03BC},  // micro sign as Greek mu
    {0xEA, 0x2126},  // Greek Omega as ohm sign
    {0xED, 0x03D5},  // phi symbol
    {0xED, 0x2205},  // empty set
    {0xEE, 0x2208},  // element of
    {0xF9, 0x2027},  // hyphenation point
    {0xFA, 0x2219},  // bullet operator for middle dot
}};

struct Font {
  std::vector<std::array<std::uint8_t, GLYPH_HEIGHT>> glyphs;
  std::map<char32_t, std::size_t> by_code_point;
};

std::vector<std::uint8_t> read_whole(const char* path) {
  std::vector<std::uint8_t> data;
  gzFile f = gzopen(path, "rb");  // reads plain files as they are
  if (f == nullptr) return data;
  std::array<std::uint8_t, 65536> chunk{};
  int n = 0;
  while ((n = gzread(f, chunk.data(), chunk.size())) > 0)
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  gzclose(f);
  return data;
}

std::uint32_t le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (std::uint32_t{d[at + 3]} << 24);
}

// Decodes one UTF-8 sequence at `at`; returns false on a malformed one.
bool decode_utf8(const std::vector<std::uint8_t>& d, std::size_t& at, char32_t& out) {
  std::uint8_t b = d[at];
  int extra = b < 0x80             ? 0
              : (b & 0xE0) == 0xC0 ? 1
              : (b & 0xF0) == 0xE0 ? 2
              : (b & 0xF8) == 0xF0 ? 3
                                   : -1;
  if (extra < 0 || at + extra >= d.size()) return false;
  out = extra == 0 ? b : b & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    if ((d[at + i] & 0xC0) != 0x80) return false;
    out = (out << 6) | (d[at + i] & 0x3F);
  }
  at += extra + 1;
  return true;
}

bool parse(const std::vector<std::uint8_t>& d, Font& font, std::string& error) {
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    std::uint8_t mode = d[2];
    if (d[3] != GLYPH_HEIGHT) return error = "the font is not 16 lines high", false;
    if (!(mode & (PSF1_MODE_HAS_TABLE | PSF1_MODE_HAS_SEQ)))
      return error = "the font has no Unicode table", false;
    std::size_t count = (mode & PSF1_MODE_512) ? 512 : 256;
    std::size_t table = 4 + count * GLYPH_HEIGHT;
    if (d.size() < table) return error = "the font is cut short", false;
    for (std::size_t g = 0; g < count; ++g) {
      auto& glyph = font.glyphs.emplace_back();
      for (int y = 0; y < GLYPH_HEIGHT; ++y) glyph[y] = d[4 + g * GLYPH_HEIGHT + y];
    }
    std::size_t at = table;
    for (std::size_t g = 0; g < count; ++g) {
      bool in_sequence = false;
      for (;;) {
        if (at + 1 >= d.size()) return error = "the Unicode table is cut short", false;
        std::uint16_t v = static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
        at += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE)
          in_sequence = true;
        else if (!in_sequence)
          font.by_code_point.emplace(v, g);
      }
    }
    return true;
  }
  if (d.size() >= 32 && le32(d, 0) == PSF2_MAGIC) {
    std::uint32_t header = le32(d, 8), flags = le32(d, 12), count = le32(d, 16), size = le32(d, 20);
    std::uint32_t height = le32(d, 24), width = le32(d, 28);
    if (height != GLYPH_HEIGHT || width != 8 || size != GLYPH_HEIGHT)
      return error = "the font is not 8x16", false;
    if (!(flags & PSF2_HAS_UNICODE_TABLE)) return error = "the font has no Unicode table", false;
    std::size_t table = header + std::size_t{count} * size;
    if (d.size() < table) return error = "the font is cut short", false;
    for (std::size_t g = 0; g < count; ++g) {
      auto& glyph = font.glyphs.emplace_back();
      for (int y = 0; y < GLYPH_HEIGHT; ++y) glyph[y] = d[header + g * size + y];
    }
    std::size_t at = table;
    for (std::size_t g = 0; g < count; ++g) {
      bool in_sequence = false;
      for (;;) {
        if (at >= d.size()) return error = "the Unicode table is cut short", false;
        if (d[at] == 0xFF) {
          ++at;
          break;
        }
        if (d[at] == 0xFE) {
          in_sequence = true;
          ++at;
          continue;
        }
        char32_t cp = 0;
        if (!decode_utf8(d, at, cp))
          return error = "the Unicode table holds malformed UTF-8", false;
        if (!in_sequence) font.by_code_point.emplace(cp, g);
      }
    }
    return true;
  }
  error = "not a PSF font";
  return false;
}

bool blank(const std::array<std::uint8_t, GLYPH_HEIGHT>& g) {
  for (std::uint8_t row : g)
    if (row != 0) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_vga_font FONT.psf[.gz] OUTPUT.inc\n");
    return 2;
  }
  std::vector<std::uint8_t> data = read_whole(argv[1]);
  Font font;
  std::string error;
  if (data.empty()) error = "cannot read the file";
  if (!error.empty() || !parse(data, font, error)) {
    std::fprintf(stderr, "make_vga_font: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::array<std::array<std::uint8_t, GLYPH_HEIGHT>, 256> out{};
  std::string missing;
  for (int code = 0; code < 256; ++code) {
    if (code == 0x00 || code == 0x20 || code == 0xFF) continue;  // shown blank on a VGA
    std::vector<char32_t> choices{CP437_UNICODE[code]};
    for (auto [c, alt] : ALTERNATIVES)
      if (c == code) choices.push_back(alt);
    bool found = false;
    for (char32_t cp : choices) {
      auto it = font.by_code_point.find(cp);
      if (it != font.by_code_point.end() && !blank(font.glyphs[it->second])) {
        out[code] = font.glyphs[it->second];
        found = true;
        break;
      }
    }
    if (!found) {
      char buf[32];
      std::snprintf(buf, sizeof buf, " %02Xh(U+%04X)", code,
                    static_cast<unsigned>(CP437_UNICODE[code]));
      missing += buf;
    }
  }
  if (!missing.empty()) {
    std::fprintf(stderr, "make_vga_font: %s lacks glyphs for%s\n", argv[1], missing.c_str());
    return 1;
  }
  std::ofstream o(argv[2], std::ios::binary);
  o << "// Generated by make_vga_font from " << argv[1] << "; do not edit.\n";
  for (int code = 0; code < 256; ++code) {
    for (int y = 0; y < GLYPH_HEIGHT; ++y) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02X,", out[code][y]);
      o << buf;
    }
    o << "\n";
  }
  if (!o.flush()) {
    std::fprintf(stderr, "make_vga_font: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
