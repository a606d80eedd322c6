// Writes an embedded byte array as a generated C++ header and source pair, shared by the
// build-time converters of content/.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Extra constants that go into the header next to the array (name, value).
using HeaderConstants = std::vector<std::pair<std::string, std::uint64_t>>;

// Returns an empty string on success, else what went wrong.
std::string write_embedded_array(std::string_view name, std::span<const std::uint8_t> bytes,
                                 const HeaderConstants& constants, const std::string& source_path,
                                 const std::string& header_path, std::string_view origin);

// True when name is a C++ identifier (letters, digits, underscore, not starting with a digit).
bool valid_identifier(std::string_view name);
