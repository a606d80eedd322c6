// Fuzz harness: one text read as a --keys script and as a --mouse script. Actions must come
// out in time order and within the day a script may span.
#include "host/input_script.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"

namespace {
void check_times(const std::vector<ScriptAction>& actions) {
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (actions[i].time > MAX_SCRIPT_TIME) std::abort();
    if (i > 0 && actions[i].time < actions[i - 1].time) std::abort();
  }
}
}  // namespace

int fuzz_input_script(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::vector<ScriptAction> keys, mouse;
  if (!parse_key_script(text, keys)) check_times(keys);
  if (!parse_mouse_script(text, mouse)) check_times(mouse);
  return 0;
}
