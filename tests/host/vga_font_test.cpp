// The text screen draws every code as a VGA does in its 9-dot modes. Each 9x16 cell, as the
// renderer draws it, is held to a checksum taken once from a dump of the IBM VGA BIOS's
// fonts (the 8x16 ROM font with its 9x16 alternates loaded over it, the ninth dot repeating
// the eighth for C0h-DFh and blank elsewhere), not from the outline font the build reads. A
// few glyphs where other fonts differ from the VGA are checked by eye as well.
#include "host/vga_font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>

#include "host/vga_render.h"

namespace {

// CRC-32 of each code's cell: 16 rows top first, each as two bytes, dots 1-8 (bit 7 the
// leftmost), then the ninth dot in bit 7 of the second.
constexpr std::array<std::uint32_t, 256> ROM_CELL_CRC32 = {
    0x190A55AD, 0xAD5BCE60, 0xD620475D, 0x809F4E86, 0x7043052E, 0xA0071CB2,  // 00h
    0x6757A4C2, 0x08DA0169, 0x21CCB8B6, 0x051C2287, 0x2C0A9B58, 0xCC7C7F3C,  // 06h
    0x5DC26199, 0x489B629E, 0xDE98492C, 0xE5EDF234, 0x869F1EF9, 0xC8F49695,  // 0Ch
    0xB019C1C9, 0x5866489A, 0xE004C73A, 0x19B338DC, 0xBBAD75EC, 0x589974E2,  // 12h
    0x3A781375, 0x9826479D, 0x566F95D5, 0xFBDFD441, 0x83E1315F, 0x4977FCA7,  // 18h
    0x3B454030, 0x21629592, 0x190A55AD, 0x444A0656, 0xD42C1178, 0xFCA7B7CA,  // 1Eh
    0x5399729A, 0x9F85AF76, 0x08E7AFC1, 0x58538CDD, 0x8EE503ED, 0xB58759C6,  // 24h
    0xB37FFCF9, 0x64394131, 0xF7417E94, 0x672435ED, 0x27670FB3, 0x93601706,  // 2Ah
    0xDF8C0847, 0x7C28A3CC, 0xEA9C2435, 0xE62F46B0, 0x18B38D27, 0x72676A86,  // 30h
    0xB9E54042, 0x2CA5086A, 0x99BE1E8D, 0x44A76DF6, 0xFB27C337, 0x93D4410F,  // 36h
    0x3C7D2FBD, 0xC67A97DA, 0x29412DB1, 0x2A209257, 0xA9C50445, 0x938EE358,  // 3Ch
    0x8246D2BC, 0xD2D68A8F, 0x90FD031B, 0x3A91054B, 0x2A0B54B5, 0xA27B52A6,  // 42h
    0x588FDDFF, 0x81D097FB, 0x69739BBC, 0xBD92F0FB, 0x076807C8, 0x3F4F6EF0,  // 48h
    0xC361EC8C, 0x5F6005B1, 0xD2680905, 0x5E63D6E0, 0xA04F0612, 0x23C8942E,  // 4Eh
    0x9C5B8B8D, 0xA6BAEB93, 0x427387A0, 0x9BEEFFED, 0xB6D880FE, 0x63BCDA0B,  // 54h
    0x58E295E9, 0x0F37C3AE, 0xE7B6BEA9, 0x2B1BBEF1, 0x5468EBAA, 0xFDCEFE61,  // 5Ah
    0xB9259BA8, 0xDEAF79F7, 0x790404F4, 0x3AA7EB1D, 0x6E5BEF4B, 0x506F1DBC,  // 60h
    0x3050B92A, 0x1EB634DE, 0xED08CE8E, 0x9441116F, 0x59212E15, 0xEED4762A,  // 66h
    0x8707638F, 0xD619D9A7, 0x97754CDA, 0x9F8875CA, 0xF980E4BD, 0x111382B5,  // 6Ch
    0xFF6898E3, 0xD13DFD30, 0xF2D10DAA, 0x6F0C9129, 0xA01FAD6C, 0x65CE687B,  // 72h
    0x211A620D, 0x9094248E, 0x0E67B772, 0x71826B1B, 0x8A131E12, 0x07B41DF9,  // 78h
    0x1FD921ED, 0xAE442FC5, 0x06FD43A5, 0xD3F54475, 0xAAED5D6C, 0xBABEB39D,  // 7Eh
    0x6256ACAB, 0xF52DF30E, 0x57FB1DF9, 0xEAD6EFCC, 0x347ED7D6, 0xE252DA32,  // 84h
    0x7BED9745, 0x23B6B43D, 0x6719185F, 0x5648D46A, 0x744248BD, 0xAA4C42B5,  // 8Ah
    0x1398CE37, 0xAEB34E7E, 0x03F6825E, 0xFB99BFA0, 0x2DB5B244, 0xB40AFF33,  // 90h
    0x5AAA1CB1, 0x448E1BD0, 0xCFF0553B, 0x83A639EB, 0xB4877CF6, 0x742F9372,  // 96h
    0x2D21F823, 0x752F063C, 0xAA870735, 0x31193D33, 0xF0DAFE16, 0x87481E43,  // 9Ch
    0xB1FDF22B, 0x417916C8, 0x91A6389A, 0xF477FA8A, 0x1076E8F0, 0x9B06400C,  // A2h
    0x369377A5, 0x50CA4832, 0xEED33EE9, 0x34114285, 0x3712A7D8, 0x569900B8,  // A8h
    0x56C22FE1, 0x04F4AAB9, 0xFC9416F7, 0x4AAADB1B, 0x20516C87, 0x16B4567A,  // AEh
    0x5F1478AB, 0x52288860, 0x8A1B86A7, 0xC59DFF31, 0xA012FCA1, 0xF5821F81,  // B4h
    0x9EFD1046, 0x39960AE2, 0x406A7B51, 0x3FF3E277, 0xFBF71CB4, 0xC0871DBC,  // BAh
    0xE4C90322, 0xAD692DF3, 0x9B25DC30, 0x4D1697F6, 0x32FA48E4, 0x04B6B927,  // C0h
    0x1A7C3415, 0xCB236D4F, 0xDF736D29, 0xA68F1C9A, 0xB40C62EE, 0xCDF0135D,  // C6h
    0x6A9B09F9, 0x7818778D, 0x01E4063E, 0x8A22034C, 0x6A2D9F7E, 0xD1C7E359,  // CCh
    0x90438238, 0x7ECB099F, 0xB3A3A0C1, 0xE84640D4, 0x84A514D9, 0xC89455A2,  // D2h
    0x5EE0EA0F, 0xF6CBEC7F, 0xD285F2E1, 0x23CC1F47, 0x92D74B06, 0x7B864CBB,  // D8h
    0x41400651, 0xA81101EC, 0x1247EB4D, 0xE0BC26D3, 0xAEFFE6DE, 0xEF19484F,  // DEh
    0x56FD0FEC, 0xEBF16D2C, 0x2AD418EF, 0x7DBDB750, 0xB0BB0185, 0x1495D2DB,  // E4h
    0x3CDD5677, 0xC65F30AF, 0x9D3A5370, 0xEB916A43, 0xD1693DAC, 0xBA7272F0,  // EAh
    0x4270E891, 0x3F63EEE1, 0x3AB1FC76, 0xE119E42C, 0x14C9B58A, 0x630484B2,  // F0h
    0x2B6245F6, 0xEF5EED33, 0x87F226DF, 0xB5CC0668, 0x8C3EF47C, 0x2CE76213,  // F6h
    0x24D89625, 0xC90B71B2, 0x5B5FC7A6, 0x190A55AD,                          // FCh
};

// One cell of a rendered screen, white dots on black, as two bytes a row.
std::array<std::uint8_t, 32> cell_bytes(const Image& image, int cell) {
  std::array<std::uint8_t, 32> bytes{};
  const int x0 = (cell % TEXT_COLUMNS) * CELL_WIDTH, y0 = (cell / TEXT_COLUMNS) * CELL_HEIGHT;
  for (int row = 0; row < CELL_HEIGHT; ++row)
    for (int dot = 0; dot < CELL_WIDTH; ++dot)
      if (image.at(x0 + dot, y0 + row).r != 0)
        bytes[row * 2 + dot / 8] |= static_cast<std::uint8_t>(0x80 >> (dot % 8));
  return bytes;
}

// Every code once, light grey on black as the BIOS sets the screen up.
Image every_code() {
  static std::array<std::uint8_t, TEXT_CELLS * 2> text{};
  for (int c = 0; c < 256; ++c) {
    text[c * 2] = static_cast<std::uint8_t>(c);
    text[c * 2 + 1] = 0x07;
  }
  VgaView view;
  view.attribute_palette[7] = 7;
  view.dac[7 * 3] = view.dac[7 * 3 + 1] = view.dac[7 * 3 + 2] = 0x2A;
  view.text = text.data();
  Image image;
  render_vga_frame(view, 0, image);
  return image;
}

std::string picture(const Image& image, int code) {
  std::array<std::uint8_t, 32> bytes = cell_bytes(image, code);
  std::string s;
  for (int row = 0; row < CELL_HEIGHT; ++row) {
    for (int dot = 0; dot < CELL_WIDTH; ++dot)
      s += bytes[row * 2 + dot / 8] & (0x80 >> (dot % 8)) ? '#' : '.';
    s += '\n';
  }
  return s;
}

}  // namespace

TEST(VgaFont, EveryCodeIsDrawnAsTheVgaDrawsItInNineDotMode) {
  const Image image = every_code();
  for (int code = 0; code < 256; ++code) {
    std::array<std::uint8_t, 32> bytes = cell_bytes(image, code);
    std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, bytes.data(), bytes.size()));
    EXPECT_EQ(crc, ROM_CELL_CRC32[code]) << "code " << std::hex << code << ":\n"
                                         << picture(image, code);
  }
}

// Where the 9-dot set differs from the 8x16 font and fonts redraw the ROM: the BIOS's w
// spreads over eight dots, its M has a flat middle, and the Greek letters are the ROM's
// (alpha with its open bowl, Omega on two feet) rather than a Greek font's.
TEST(VgaFont, LettersLookAsOnTheVga) {
  const Image image = every_code();
  EXPECT_EQ(picture(image, 'w'),
            ".........\n.........\n.........\n.........\n.........\n##....##.\n##....##.\n"
            "##....##.\n##.##.##.\n##.##.##.\n########.\n.##..##..\n.........\n.........\n"
            ".........\n.........\n");
  EXPECT_EQ(picture(image, 'M'),
            ".........\n.........\n##....##.\n###..###.\n########.\n########.\n##.##.##.\n"
            "##....##.\n##....##.\n##....##.\n##....##.\n##....##.\n.........\n.........\n"
            ".........\n.........\n");
  EXPECT_EQ(picture(image, 0xE0),
            ".........\n.........\n.........\n.........\n.........\n.###.##..\n##.###...\n"
            "##.##....\n##.##....\n##.##....\n##.###...\n.###.##..\n.........\n.........\n"
            ".........\n.........\n");
  EXPECT_EQ(picture(image, 0xEA),
            ".........\n.........\n..###....\n.##.##...\n##...##..\n##...##..\n##...##..\n"
            ".##.##...\n.##.##...\n.##.##...\n.##.##...\n###.###..\n.........\n.........\n"
            ".........\n.........\n");
  // A line-drawing code carries its eighth dot into the ninth; a letter never does.
  EXPECT_EQ(picture(image, 0xC4).substr(7 * 10, 10), "#########\n");
  EXPECT_EQ(picture(image, 0xDB).substr(0, 10), "#########\n");
}
