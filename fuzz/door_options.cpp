// Fuzz harness: the door's command line as DOS hands it over. Every line gives options or an
// error, and an error is one line.
#include <cstdlib>
#include <string_view>

#include "door/door_start.h"
#include "door/text_utils.h"
#include "fuzz/harness.h"

int fuzz_door_options(std::span<const std::uint8_t> data) {
  const std::string_view line(reinterpret_cast<const char*>(data.data()), data.size());
  (void)door::split_command_line(line);
  const door::DoorOptionsResult result = door::parse_door_options(line);
  if (result.options.has_value() == !result.error.empty()) std::abort();
  if (!result.error.empty() && line.find_first_of("\r\n") == std::string_view::npos &&
      result.error.find('\n') != std::string::npos) {
    std::abort();
  }
  return 0;
}
