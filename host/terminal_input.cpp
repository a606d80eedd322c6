// Terminal input decoding; see terminal_input.h.
#include "host/terminal_input.h"

#include <array>
#include <charconv>

#include "host/cp437.h"
#include "host/pc_keys.h"
#include "platform/services/mouse.h"

namespace {

constexpr char ESC = 0x1B;
constexpr char DEL = 0x7F;

// Final letters of CSI and SS3 sequences without parameters: ESC [ A, ESC O P, ...
struct LetterKey {
  char letter;
  const char* name;
};
constexpr std::array<LetterKey, 10> LETTER_KEYS = {{
    {'A', "Up"},
    {'B', "Down"},
    {'C', "Right"},
    {'D', "Left"},
    {'H', "Home"},
    {'F', "End"},
    {'P', "F1"},
    {'Q', "F2"},
    {'R', "F3"},
    {'S', "F4"},
}};

// ESC [ n ~ sequences.
struct TildeKey {
  int number;
  const char* name;
};
constexpr std::array<TildeKey, 18> TILDE_KEYS = {{
    {1, "Home"},
    {2, "Ins"},
    {3, "Del"},
    {4, "End"},
    {5, "PgUp"},
    {6, "PgDn"},
    {7, "Home"},
    {8, "End"},
    {11, "F1"},
    {12, "F2"},
    {13, "F3"},
    {14, "F4"},
    {15, "F5"},
    {17, "F6"},
    {18, "F7"},
    {19, "F8"},
    {20, "F9"},
    {21, "F10"},
}};
constexpr std::array<TildeKey, 2> TILDE_KEYS_HIGH = {{{23, "F11"}, {24, "F12"}}};

// The Linux console's F1-F5: ESC [ [ A .. E.
constexpr std::string_view LINUX_FUNCTION_LETTERS = "ABCDE";

TerminalEvent key_event(PcKey k) {
  TerminalEvent e;
  e.kind = TerminalEvent::Kind::key;
  e.key = k;
  return e;
}

void push_named(std::vector<TerminalEvent>& out, const char* name) {
  if (auto k = key_for_name(name)) out.push_back(key_event(*k));
}

// A single byte that is a key of its own (not ESC, not the start of UTF-8).
PcKey plain_key(unsigned char c) {
  if (c == '\r' || c == '\n') return *key_for_name("Enter");
  if (c == DEL || c == 0x08) return *key_for_name("Backspace");
  if (c == '\t') return *key_for_name("Tab");
  if (c >= 1 && c <= 26) return *key_for_ctrl(static_cast<char>('a' + c - 1));
  return key_for_char(c);
}

int utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;  // a stray continuation byte: taken as it is
}

}  // namespace

std::size_t TerminalInputDecoder::decode_escape(std::string_view p,
                                                std::vector<TerminalEvent>& out) {
  if (p.size() < 2) return 0;
  char second = p[1];
  if (second == 'O') {  // SS3: application cursor and F1-F4
    if (p.size() < 3) return 0;
    for (const LetterKey& k : LETTER_KEYS)
      if (k.letter == p[2]) push_named(out, k.name);
    return 3;
  }
  if (second != '[') {
    if (second == ESC) {  // ESC ESC: Esc pressed twice, or Alt+Esc
      push_named(out, "Esc");
      return 1;
    }
    // Alt+key arrives as ESC and the key.
    if (auto k = key_for_alt(second))
      out.push_back(key_event(*k));
    else
      out.push_back(key_event(plain_key(static_cast<unsigned char>(second))));
    return 2;
  }
  // CSI: parameters (digits, ';', '<', '?') up to a final byte 40h-7Eh.
  std::size_t end = 2;
  if (p.size() > 2 && p[2] == '[') {  // Linux console F1-F5
    if (p.size() < 4) return 0;
    std::size_t i = LINUX_FUNCTION_LETTERS.find(p[3]);
    if (i != std::string_view::npos) {
      std::string name = "F";  // appended: GCC 12's -Wrestrict misfires on "F" + string
      name += std::to_string(i + 1);
      push_named(out, name.c_str());
    }
    return 4;
  }
  while (end < p.size() && (p[end] < 0x40 || p[end] > 0x7E)) ++end;
  if (end >= p.size()) return 0;
  char final = p[end];
  std::string_view params = p.substr(2, end - 2);
  if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm')) {
    // SGR mouse: ESC [ < button ; column ; row M (press, motion) or m (release).
    int b = 0, col = 0, row = 0;
    std::string_view rest = params.substr(1);
    auto next = [&rest](int& v) {
      auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v);
      rest = rest.substr(static_cast<std::size_t>(r.ptr - rest.data()));
      if (!rest.empty() && rest[0] == ';') rest = rest.substr(1);
    };
    next(b);
    next(col);
    next(row);
    if (!(b & 64)) {  // wheel reports change nothing the PC mouse knows
      std::uint8_t which = (b & 3) == 0 ? MOUSE_LEFT : (b & 3) == 2 ? MOUSE_RIGHT : 0;
      if (!(b & 32)) {  // a press or a release; motion only moves
        if (final == 'M')
          buttons_ = static_cast<std::uint8_t>(buttons_ | which);
        else
          buttons_ = static_cast<std::uint8_t>(buttons_ & ~which);
      }
      TerminalEvent e;
      e.kind = TerminalEvent::Kind::mouse;
      e.column = col;
      e.row = row;
      e.buttons = buttons_;
      out.push_back(e);
    }
    return end + 1;
  }
  int number = 0;
  std::from_chars(params.data(), params.data() + params.size(), number);
  if (final == '~') {
    for (const TildeKey& k : TILDE_KEYS)
      if (k.number == number) push_named(out, k.name);
    for (const TildeKey& k : TILDE_KEYS_HIGH)
      if (k.number == number) push_named(out, k.name);
  } else {
    for (const LetterKey& k : LETTER_KEYS)
      if (k.letter == final) push_named(out, k.name);
  }
  return end + 1;  // unknown sequences are swallowed whole rather than typed
}

void TerminalInputDecoder::feed(std::string_view bytes, std::vector<TerminalEvent>& out) {
  pending_.append(bytes);
  std::size_t used = 0;
  for (;;) {
    std::string_view rest(pending_);
    rest = rest.substr(used);
    if (rest.empty()) break;
    unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c == ESC) {
      std::size_t n = decode_escape(rest, out);
      if (n == 0) break;
      used += n;
      continue;
    }
    int len = utf8_length(c);
    if (len > 1) {
      if (rest.size() < static_cast<std::size_t>(len)) break;
      char32_t cp = c & (0x7F >> len);
      for (int i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(rest[i]) & 0x3F);
      int code = cp437_from_unicode(cp);
      if (code > 0) out.push_back(key_event(key_for_char(static_cast<unsigned char>(code))));
      used += static_cast<std::size_t>(len);
      continue;
    }
    if (c != 0) out.push_back(key_event(plain_key(c)));
    ++used;
  }
  pending_.erase(0, used);
}

void TerminalInputDecoder::idle(std::vector<TerminalEvent>& out) {
  if (pending_.empty()) return;
  if (pending_ == std::string(1, ESC)) push_named(out, "Esc");
  pending_.clear();
}
