// Fuzz harness: the launcher's command line, one argument per NUL-separated piece of the
// input, through the options parser. An error must be one line.
#include "host/options.h"

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "fuzz/harness.h"

int fuzz_options(std::span<const std::uint8_t> data) {
  constexpr std::size_t MAX_ARGUMENTS = 64;
  std::vector<std::string> args(1);
  for (std::uint8_t b : data) {
    if (b != 0) {
      args.back().push_back(static_cast<char>(b));
    } else if (args.size() < MAX_ARGUMENTS) {
      args.emplace_back();
    }
  }
  const auto parsed = parse_options(args);
  if (const auto* error = std::get_if<std::string>(&parsed)) {
    // The message quotes what it was given; only the input's own line breaks may be in it.
    const bool input_has_break = std::any_of(args.begin(), args.end(), [](const std::string& a) {
      return a.find('\n') != std::string::npos;
    });
    if (error->empty() || (!input_has_break && error->find('\n') != std::string::npos)) {
      std::abort();
    }
  }
  return 0;
}
