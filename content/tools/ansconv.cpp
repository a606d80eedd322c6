// ansconv: turns a text-mode picture (.ans or .bin) into a generated C++ array of
// character/attribute cells, refusing art that is not the declared size.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ansi_art.h"
#include "art_output.h"

namespace {
// Command-line front end that goes from arguments to bytes to cells to generated source, stopping
// at the first problem. main collects options and exactly three file names in any order, checks
// them before opening the input, and picks one of two parsers that share a signature and report
// errors as a non-empty string. The cells then go to write_embedded_array, which makes both output
// files. Failures go through fail, which prints to stderr and gives exit code 1.
constexpr std::string_view USAGE =
    "usage: ansconv --name NAME --columns N --rows M [--format ans|bin] INPUT OUT.cpp OUT.h\n"
    "Converts ANSI art (escapes over code page 437) or raw character/attribute cells into a\n"
    "C++ array `NAME` of N x M cells (2 bytes each, row after row). The format follows the\n"
    "input's extension unless given. A SAUCE record and a ^Z end are allowed.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "ansconv: %s\n", message.c_str());
  return 1;
}

// Accepts a whole decimal number from 1 to 1000; "80x" fails because strtol stops before the end
// of the text. out is untouched on failure.
bool parse_size(const char* text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v <= 0 || v > 1000) return false;
  out = static_cast<int>(v);
  return true;
}

// Ignores ASCII case in s only, so tail must be given in lower case: "ART.BIN" matches ".bin".
bool ends_with(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char a = s[s.size() - tail.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != tail[i]) return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string name, format;
  int columns = 0, rows = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the next argument and advances i, so the loop does not read the value again as an
    // option or file. Returns null when the arguments have run out.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::fputs(USAGE.data(), stdout);
      return 0;
    } else if (a == "--name") {
      const char* v = value();
      if (v == nullptr) return fail("--name needs a value");
      name = v;
    } else if (a == "--columns" || a == "--rows") {
      const char* v = value();
      // The conditional yields a reference, so parse_size writes straight into the chosen
      // variable.
      if (v == nullptr || !parse_size(v, a == "--columns" ? columns : rows))
        return fail(std::string(a) + " needs a number from 1 to 1000");
    } else if (a == "--format") {
      const char* v = value();
      if (v == nullptr || (std::string_view(v) != "ans" && std::string_view(v) != "bin"))
        return fail("--format is ans or bin");
      format = v;
    } else if (a.starts_with("--")) {
      return fail("unknown option " + std::string(a) + "\n" + std::string(USAGE));
    } else {
      files.emplace_back(a);
    }
  }
  // Zero can only mean that a size was not given, since parse_size refuses it.
  if (files.size() != 3 || name.empty() || columns == 0 || rows == 0)
    return fail("missing arguments\n" + std::string(USAGE));
  // The name is pasted into generated code, so it is checked before anything is read or written.
  if (!valid_identifier(name)) return fail("'" + name + "' is not a C++ name");
  const std::string& input = files[0];
  // Anything that does not end in .bin is read as ANSI text.
  if (format.empty()) format = ends_with(input, ".bin") ? "bin" : "ans";

  std::ifstream in(input, std::ios::binary);
  if (!in) return fail("cannot open " + input);
  // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
  // iterators deliver every byte, whitespace included.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return fail("cannot read " + input);

  ArtCells art;
  std::string error = format == "bin" ? parse_binary_art(bytes, columns, rows, art)
                                      : parse_ansi_art(bytes, columns, rows, art);
  if (!error.empty()) return fail(input + ": " + error);
  // Source comes before header, in the order of the command line. Without a slash find_last_of
  // gives npos, and npos + 1 wraps to 0, so the whole input name is kept.
  error = write_embedded_array(name, art.cells,
                               {{"columns", static_cast<std::uint64_t>(columns)},
                                {"rows", static_cast<std::uint64_t>(rows)}},
                               files[1], files[2], input.substr(input.find_last_of('/') + 1));
  if (!error.empty()) return fail(error);
  return 0;
}
