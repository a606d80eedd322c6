// A minimal PNG encoder for screen dumps: 8-bit RGB, no interlace, every row with filter
// type 0, the image data deflated by zlib, each chunk with its CRC.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

std::vector<std::uint8_t> encode_png(int width, int height, std::span<const std::uint8_t> rgb);
// Writes the file; returns an error (one line) or nothing.
std::optional<std::string> write_png(const std::string& path, int width, int height,
                                     std::span<const std::uint8_t> rgb);
// Writes bytes to a file as they are (used for --dump-cells); returns an error or nothing.
std::optional<std::string> write_file(const std::string& path, std::span<const std::uint8_t> data);
