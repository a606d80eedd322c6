// The PNG writer: chunk layout and CRCs checked byte by byte, the pixels read back through
// zlib and, where ImageMagick is installed, through an independent decoder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/png_writer.h"
#include "tests/support/scratch_dir.h"

namespace {

// A small synthetic image is encoded in memory and taken apart again: the chunks are walked by
// their big-endian lengths, the IDAT data is joined and inflated, and each scanline is compared
// with its source row. A second route goes through the disk and compares the raw RGB that an
// external program decodes. The last test looks at the message a failed write returns.
std::uint32_t be32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) | d[at + 3];
}

// Pixels are packed row by row, three bytes each, without padding. Each channel follows x and y
// differently, so swapped axes or channels would show: (2, 1) gives 14, 13, 9.
std::vector<std::uint8_t> gradient(int w, int h) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      rgb.push_back(static_cast<std::uint8_t>(x * 7));
      rgb.push_back(static_cast<std::uint8_t>(y * 13));
      rgb.push_back(static_cast<std::uint8_t>((x ^ y) * 3));
    }
  return rgb;
}

}  // namespace

TEST(PngWriter, ChunksCarryCorrectLengthsAndCrcsAndTheRowsInflateBack) {
  const int w = 37, h = 11;
  auto rgb = gradient(w, h);
  auto png = encode_png(w, h, rgb);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GE(png.size(), 8u);
  EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
  std::vector<std::string> types;
  std::vector<std::uint8_t> idat;
  std::size_t at = 8;
  // Twelve bytes are the length, type and CRC fields, the size of a chunk with no data.
  while (at + 12 <= png.size()) {
    std::uint32_t len = be32(png, at);
    std::string type(png.begin() + at + 4, png.begin() + at + 8);
    ASSERT_LE(at + 12 + len, png.size());
    // The CRC covers the type and the data but not the length field, hence the start at +4 and the
    // len + 4 bytes.
    uLong crc = crc32(0, png.data() + at + 4, len + 4);
    EXPECT_EQ(be32(png, at + 8 + len), crc) << type;
    if (type == "IHDR") {
      ASSERT_EQ(len, 13u);
      EXPECT_EQ(be32(png, at + 8), static_cast<std::uint32_t>(w));
      EXPECT_EQ(be32(png, at + 12), static_cast<std::uint32_t>(h));
      EXPECT_EQ(png[at + 16], 8);  // bit depth
      EXPECT_EQ(png[at + 17], 2);  // RGB
    }
    if (type == "IDAT") idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + len);
    types.push_back(type);
    at += 12 + len;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // Every scanline has a filter byte ahead of its pixels: 37 * 3 + 1 = 112 bytes, 1232 for the 11
  // rows.
  std::vector<std::uint8_t> raw((w * 3 + 1) * h);
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(raw_size, raw.size());
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(raw[y * (w * 3 + 1)], 0);  // filter: none
    EXPECT_TRUE(std::equal(rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3,
                           raw.begin() + y * (w * 3 + 1) + 1));
  }
}

TEST(PngWriter, AnIndependentDecoderReadsThePixelsBack) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
  const int w = 64, h = 20;
  auto rgb = gradient(w, h);
  ScratchDir dir("png");
  auto png = dir.path() / "test.png", out = dir.path() / "test.rgb";
  // The result is an optional error, so false means the file was written.
  ASSERT_FALSE(write_png(png.string(), w, h, rgb));
  // Raw 8-bit RGB output has no header, so it can be compared with the source buffer directly.
  std::string command = "convert " + png.string() + " -depth 8 rgb:" + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out, std::ios::binary);
  std::vector<std::uint8_t> decoded((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(decoded, rgb);
}

TEST(PngWriter, AnUnwritablePathIsReported) {
  auto error = write_png("/nonexistent-folder/x.png", 1, 1, std::vector<std::uint8_t>(3));
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("cannot create /nonexistent-folder/x.png"), std::string::npos);
}
