// embed_file: turns any file into a generated C++ byte array, unchanged.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "art_output.h"

namespace {
// Collects the array name and three paths from the command line, options and paths freely mixed,
// then reads the whole input into memory and passes it to write_embedded_array. Errors from
// parsing, reading and writing all go through fail, which prints to stderr and makes the exit
// status 1.
constexpr std::string_view USAGE =
    "usage: embed_file --name NAME INPUT OUT.cpp OUT.h\n"
    "Writes the bytes of INPUT as a C++ array `NAME` (and NAME_size) for the program to carry.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "embed_file: %s\n", message.c_str());
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  std::string name;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE.data(), stdout);
      return 0;
    } else if (a == "--name") {
      // The next argument is taken as it stands, even if it starts with dashes; a repeated --name
      // replaces the earlier one.
      if (i + 1 >= argc) return fail("--name needs a value");
      name = argv[++i];
    } else if (a.starts_with("--")) {
      return fail("unknown option " + std::string(a) + "\n" + std::string(USAGE));
    } else {
      files.emplace_back(a);
    }
  }
  if (files.size() != 3 || name.empty()) return fail("missing arguments\n" + std::string(USAGE));
  if (!valid_identifier(name)) return fail("'" + name + "' is not a C++ name");
  std::ifstream in(files[0], std::ios::binary);
  if (!in) return fail("cannot open " + files[0]);
  // Stream buffer iterators skip no whitespace, so binary data arrives unchanged. The extra
  // parentheses keep the line from being read as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + files[0]);
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the name stays whole;
  // "art/logo.bin" becomes "logo.bin".
  std::string error =
      write_embedded_array(name, bytes, {{"size", bytes.size()}}, files[1], files[2],
                           files[0].substr(files[0].find_last_of('/') + 1));
  if (!error.empty()) return fail(error);
  return 0;
}
