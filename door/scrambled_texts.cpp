// The scrambled status-bar texts; see scrambled_texts.h. Each byte is stored added to a key
// that steps on with its position; the scrambling runs at compile time, so only the scrambled
// bytes are in the program.
#include "door/scrambled_texts.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace door {

namespace {
constexpr std::uint8_t KEY_START = 0x9D;
constexpr std::uint8_t KEY_STEP = 0x35;
constexpr std::size_t MAX_BAR_TEXT = 80;

struct Scrambled {
  std::array<std::uint8_t, MAX_BAR_TEXT> bytes{};
  std::size_t size = 0;
};

constexpr Scrambled scramble(std::string_view plain) {
  Scrambled s;
  std::uint8_t key = KEY_START;
  for (std::size_t i = 0; i < plain.size() && i < MAX_BAR_TEXT; ++i) {
    s.bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[i]) + key);
    key = static_cast<std::uint8_t>(key + KEY_STEP);
    ++s.size;
  }
  return s;
}

constexpr std::array<Scrambled, 7> TEXTS{
    scramble("quern door library: made for the callers of the scene"),
    scramble("then on a modem at 2400, now on a telnet port"),
    scramble("Caller's software: no EMSI session"),
    scramble("EMSI software: "),
    scramble("Version: "),
    scramble("Alt: Q Quit  O Paging  S Security  G Noise  H Hang up  J Shell  L Lock out"),
    scramble("N Next  C Chat  Up/Down +1/-1 min  Alt-F1..F10 cmds  F1..F10 pages  F10 off"),
};
}  // namespace

std::string bar_text(BarText which) {
  const Scrambled& s = TEXTS[static_cast<std::size_t>(which)];
  std::string plain;
  std::uint8_t key = KEY_START;
  for (std::size_t i = 0; i < s.size; ++i) {
    plain.push_back(static_cast<char>(static_cast<std::uint8_t>(s.bytes[i] - key)));
    key = static_cast<std::uint8_t>(key + KEY_STEP);
  }
  return plain;
}

}  // namespace door
