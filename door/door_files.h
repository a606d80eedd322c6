// Whole-file and record access for the host's shared files, through DOS with the sharing
// mode each file asks for. Every reader of the library takes what these return as bytes, so
// the same reader runs on a buffer (tests, fuzzing) and on a file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace door {

// Open modes: access in bits 0-2, sharing in bits 4-6.
constexpr std::uint8_t OPEN_READ_DENY_WRITE = 0x20;
constexpr std::uint8_t OPEN_READ_WRITE_DENY_ALL = 0x12;
constexpr std::uint8_t OPEN_READ_WRITE_DENY_NONE = 0x42;

// Reads at most max bytes from the start; 0 or the DOS error of the open, read or close.
std::uint16_t read_file(std::string_view name, std::uint8_t mode, std::size_t max,
                        std::vector<std::uint8_t>& out);
// The same, telling a file that could not be opened (opened false) from one that opened and
// then failed to read or close.
std::uint16_t read_file(std::string_view name, std::uint8_t mode, std::size_t max,
                        std::vector<std::uint8_t>& out, bool& opened);
// Writes bytes at a position of an existing file; 0 or the DOS error.
std::uint16_t write_at(std::string_view name, std::uint8_t mode, std::uint32_t position,
                       std::span<const std::uint8_t> bytes);
// Lines of a text file: CR LF, LF or CR end a line, Ctrl-Z or the end of the bytes the last;
// each line at most 255 characters (the rest of a longer one is skipped).
std::vector<std::string> text_lines(std::span<const std::uint8_t> bytes);

}  // namespace door
