// Fuzz harness: the terminal decoder fed the input whole, and again cut into pieces whose
// sizes the input's own bytes choose. A sequence split across reads must decode as it does
// whole, so both ways give the same keys and mouse states.
#include "host/terminal_input.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"

int fuzz_terminal_input(std::span<const std::uint8_t> data) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  std::vector<TerminalEvent> whole, cut;
  TerminalInputDecoder one;
  one.feed(bytes, whole);
  one.idle(whole);

  TerminalInputDecoder pieces;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min<std::size_t>(1 + data[at] % 7, bytes.size() - at);
    pieces.feed(bytes.substr(at, n), cut);
    at += n;
  }
  pieces.idle(cut);
  if (whole != cut) std::abort();
  return 0;
}
