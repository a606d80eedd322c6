// Where doorstory's picture comes from and how it reaches the screen: from data the packer
// appended to the program's own executable when its trailer is there, else from the named
// picture file; a 320x200 PCX body decoded straight into mode-13h memory, its palette set
// first.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "doorstory/packed_trailer.h"
#include "platform/far_ptr.h"

namespace doorstory {

constexpr std::size_t PICTURE_NAME_SLOTS = 25;
constexpr std::size_t PICTURE_NAME_CHARS = 12;  // 8.3
// A length-prefixed name of at most 12 characters.
using PictureName = std::array<std::uint8_t, PICTURE_NAME_CHARS + 1>;

constexpr std::uint16_t PICTURE_PIXELS = 320 * 200;
constexpr std::uint16_t PICTURE_HEADER_BYTES = 128;  // skipped, never read
constexpr std::uint16_t PICTURE_PALETTE_BYTES = 768;
constexpr std::uint16_t PICTURE_READ_BYTES = 65535;  // the body is read in one block
constexpr FarPtr MODE13_SCREEN{0x0000, 0xA000};

// The picture state; all zero until check_packed_data runs.
extern std::int16_t picture_count;
extern std::array<PictureName, PICTURE_NAME_SLOTS> picture_names;  // entry n names picture n
extern bool is_packed;
extern PackedDirectory packed_directory;

// Looks for the packer's trailer at the end of the program's own executable and keeps its
// directory; clears the picture count and name table. A file error is a run-time error.
void check_packed_data();
// Sets entry n (1-based) of the name table.
void set_picture_name(std::size_t n, std::string_view name);
// Decodes picture n into the 64000 bytes at `destination`, setting the 256 DAC colours from
// its palette first when asked. A number above picture_count draws and sets nothing. A file
// error, or no room for the read buffer, is a run-time error.
void load_picture(std::int16_t n, FarPtr destination, bool with_palette);

// The run-length code of the body: a byte of C0h or more repeats the next byte (its low six
// bits times, 0 writing nothing); any other byte is one pixel. Stops after `out.size()`
// pixels (a run is cut there) or when the input is used up; returns the pixels written.
std::size_t decode_picture_body(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

}  // namespace doorstory
