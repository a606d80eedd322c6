// Key tables for the US layout, scan code set 1; see pc_keys.h.
#include "host/pc_keys.h"

#include <array>
#include <cctype>
#include <utility>

namespace {

// Turns key names and characters into pairs of scan code and character through two fixed tables,
// each searched from the front. Names are matched in NAMED_KEYS without regard to case. Characters
// pass a short switch first and then KEY_CAPS, where the plain and the shifted character of a key
// lead to the same make code. The Ctrl and Alt lookups take just the scan code from KEY_CAPS and
// put a control code or 0 in place of the character. They use the result of scan_of untested, so
// their own filters must admit only characters that KEY_CAPS holds.
struct NamedKey {
  std::string_view name;
  PcKey key;
};

// The size must match the rows: an entry left unfilled would have an empty name, and an empty
// argument would then match it.
constexpr std::array<NamedKey, 27> NAMED_KEYS = {{
    {"Up", {0x48, 0}},       {"Down", {0x50, 0}},   {"Left", {0x4B, 0}},
    {"Right", {0x4D, 0}},    {"PgUp", {0x49, 0}},   {"PgDn", {0x51, 0}},
    {"Home", {0x47, 0}},     {"End", {0x4F, 0}},    {"Ins", {0x52, 0}},
    {"Del", {0x53, 0}},      {"Esc", {0x01, 0x1B}}, {"Enter", {0x1C, 0x0D}},
    {"Space", {0x39, 0x20}}, {"Tab", {0x0F, 0x09}}, {"Backspace", {0x0E, 0x08}},
    {"F1", {0x3B, 0}},       {"F2", {0x3C, 0}},     {"F3", {0x3D, 0}},
    {"F4", {0x3E, 0}},       {"F5", {0x3F, 0}},     {"F6", {0x40, 0}},
    {"F7", {0x41, 0}},       {"F8", {0x42, 0}},     {"F9", {0x43, 0}},
    {"F10", {0x44, 0}},      {"F11", {0x57, 0}},    {"F12", {0x58, 0}},
}};

// Each key's unshifted and shifted character with its make code.
struct KeyCaps {
  char plain;
  char shifted;
  std::uint8_t scan;
};

constexpr std::array<KeyCaps, 47> KEY_CAPS = {{
    {'`', '~', 0x29},  {'1', '!', 0x02},  {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
    {'5', '%', 0x06},  {'6', '^', 0x07},  {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A},
    {'0', ')', 0x0B},  {'-', '_', 0x0C},  {'=', '+', 0x0D}, {'q', 'Q', 0x10}, {'w', 'W', 0x11},
    {'e', 'E', 0x12},  {'r', 'R', 0x13},  {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16},
    {'i', 'I', 0x17},  {'o', 'O', 0x18},  {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
    {'a', 'A', 0x1E},  {'s', 'S', 0x1F},  {'d', 'D', 0x20}, {'f', 'F', 0x21}, {'g', 'G', 0x22},
    {'h', 'H', 0x23},  {'j', 'J', 0x24},  {'k', 'K', 0x25}, {'l', 'L', 0x26}, {';', ':', 0x27},
    {'\'', '"', 0x28}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F},  {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34},  {'/', '?', 0x35},
}};

// Alt with these keys reports the key's own make code; Alt with digits, - and = does not.
constexpr std::string_view ALT_PUNCTUATION = "[];'`\\,./";

// No character stands in the table twice, so the order of the rows does not affect the result.
std::optional<std::uint8_t> scan_of(char c) {
  for (const KeyCaps& k : KEY_CAPS)
    if (k.plain == c || k.shifted == c) return k.scan;
  return std::nullopt;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::optional<PcKey> key_for_name(std::string_view name) {
  for (const NamedKey& k : NAMED_KEYS)
    if (same_name(k.name, name)) return k.key;
  return std::nullopt;
}

// The switch covers the keys missing from KEY_CAPS; without it a space or Enter would come out
// with scan code 0.
PcKey key_for_char(unsigned char c) {
  switch (c) {
    case ' ':
      return {0x39, ' '};
    case '\r':
      return {0x1C, '\r'};
    case '\t':
      return {0x0F, '\t'};
    case 0x08:
      return {0x0E, 0x08};
    case 0x1B:
      return {0x01, 0x1B};
    default:
      break;
  }
  // 'a' gives {0x1E, 'a'} and 'A' gives {0x1E, 'A'}: the shift shows in the character alone.
  if (c < 0x80)
    if (auto scan = scan_of(static_cast<char>(c))) return {*scan, c};
  return {0, c};
}

std::optional<PcKey> key_for_ctrl(char c) {
  if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // 'C' and 'c' both become {0x2E, 3}, since 'c' - 'a' + 1 is 3.
  return PcKey{*scan_of(lower), static_cast<std::uint8_t>(lower - 'a' + 1)};
}

// Letter case makes no difference, as 'x' and 'X' share scan code 0x2D; a digit gets no key.
std::optional<PcKey> key_for_alt(char c) {
  if (!std::isalpha(static_cast<unsigned char>(c)) &&
      ALT_PUNCTUATION.find(c) == std::string_view::npos)
    return std::nullopt;
  return PcKey{*scan_of(c), 0};
}
