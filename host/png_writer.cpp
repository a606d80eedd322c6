// PNG encoding; see png_writer.h.
#include "host/png_writer.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

// Builds a complete PNG in memory and puts it on disk in one go. encode_png lays down the
// signature, then IHDR, a single IDAT and an empty IEND, each framed by put_chunk with its length
// and CRC. The pixel span must hold at least width * height * 3 bytes, because the rows are cut
// out of it without a size check. write_file returns an error text, so an empty result means
// success.
constexpr std::array<std::uint8_t, 8> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t BIT_DEPTH = 8;
constexpr std::uint8_t COLOUR_TYPE_RGB = 2;
constexpr std::uint8_t FILTER_NONE = 0;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {  // big-endian, as PNG wants
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The array of 5 is four letters and the terminating zero, which is left out of the chunk.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               std::span<const std::uint8_t> data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // Kept as an index, not a pointer, because the inserts below may move the buffer.
  std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data, not the length.
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
  put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgb) {
  std::vector<std::uint8_t> out(PNG_SIGNATURE.begin(), PNG_SIGNATURE.end());
  std::vector<std::uint8_t> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(),
                {BIT_DEPTH, COLOUR_TYPE_RGB, 0, 0, 0});  // deflate, filter 0, no interlace
  put_chunk(out, "IHDR", header);

  std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> raw;
  // Each row takes one filter byte more than its pixels: a 2x2 image has 6-byte rows and needs 14
  // bytes.
  raw.reserve((row_bytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back(FILTER_NONE);
    raw.insert(raw.end(), rgb.begin() + y * row_bytes, rgb.begin() + (y + 1) * row_bytes);
  }
  // packed_size goes in as the capacity, enough for the worst case, and comes back as the length
  // used, hence the resize.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED);
  packed.resize(packed_size);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  return out;
}

std::optional<std::string> write_file(const std::string& path, std::span<const std::uint8_t> data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return "cannot create " + path + ": " + std::strerror(errno);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Closing flushes what is still buffered, so a disk that fills up this late is noticed by the
  // test that follows.
  f.close();
  if (!f) return "cannot write " + path;
  return std::nullopt;
}

std::optional<std::string> write_png(const std::string& path, int width, int height,
                                     std::span<const std::uint8_t> rgb) {
  return write_file(path, encode_png(width, height, rgb));
}
