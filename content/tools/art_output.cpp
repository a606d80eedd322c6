// See art_output.h.
#include "art_output.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

// Generates the header and source that embed a byte array under a given C++ name. The name check
// accepts letters, digits and underscores with no leading digit, and is separate:
// write_embedded_array pastes the name in without calling it. Both texts are built in memory
// first, then write_file puts the header and after it the source in place, and the first error
// message is returned.
bool valid_identifier(std::string_view name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

namespace {
// Writes to a temporary name first so an interrupted build never leaves half a file.
std::string write_file(const std::string& path, const std::string& text) {
  // Kept beside the target so that the rename stays within one file system.
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + temporary;
    out << text;
    // Flushing here brings out write errors before the target is replaced; the closing brace then
    // closes the file ahead of the rename.
    if (!out.flush()) return "cannot write " + temporary;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return "cannot replace " + path;
  return {};
}
}  // namespace

std::string write_embedded_array(std::string_view name, std::span<const std::uint8_t> bytes,
                                 const HeaderConstants& constants, const std::string& source_path,
                                 const std::string& header_path, std::string_view origin) {
  std::string n(name);
  std::ostringstream header;
  header << "// Generated from " << origin << " at build time; edit the source, not this file.\n"
         << "#pragma once\n\n#include <array>\n#include <cstddef>\n#include <cstdint>\n\n";
  // Each constant gets the array's name as a prefix, such as logo_columns for an array called
  // logo.
  for (const auto& [constant, value] : constants)
    header << "constexpr std::size_t " << n << "_" << constant << " = " << value << ";\n";
  header << "extern const std::array<std::uint8_t, " << bytes.size() << "> " << n << ";\n";

  std::string include = header_path.substr(header_path.find_last_of('/') + 1);
  std::ostringstream source;
  // The source must include the header: its extern declaration gives the constexpr array external
  // linkage, which it would otherwise lack.
  source << "// Generated from " << origin << " at build time; edit the source, not this file.\n"
         << "#include \"content/" << include << "\"\n\n"
         << "constexpr std::array<std::uint8_t, " << bytes.size() << "> " << n << " = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) source << "\n   ";
    // The cast makes the stream print a number instead of a character.
    source << ' ' << static_cast<unsigned>(bytes[i]) << ',';
  }
  source << "\n};\n";

  // If the header fails, the source is not touched.
  if (std::string e = write_file(header_path, header.str()); !e.empty()) return e;
  return write_file(source_path, source.str());
}
