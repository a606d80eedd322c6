// The local screen's terminal codes; see local_screen.h.
#include "door/local_screen.h"

#include <algorithm>
#include <array>
#include <vector>

#include "door/door_state.h"
#include "door/status_bar.h"
#include "door/terminal.h"
#include "platform/runtime/crt.h"

namespace door {

namespace {
constexpr char ESC = 0x1B;
constexpr char AVT = 0x16;
constexpr char FORM_FEED = 0x0C;
constexpr std::size_t MAX_CODE = 32;  // longer is not a code a terminal would send
// ANSI colour digit to PC colour number (ANSI counts red first, the PC blue first).
constexpr std::array<std::uint8_t, 8> PC_COLOUR{0, 4, 2, 6, 1, 5, 3, 7};

struct Parser {
  std::string held;  // a code begun and not yet ended
  int saved_x = 1, saved_y = 1;
};
Parser parser;

std::vector<int> parameters(std::string_view body) {
  std::vector<int> out;
  int v = -1;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      v = std::min((v < 0 ? 0 : v) * 10 + (c - '0'), 9999);
    } else if (c == ';') {
      out.push_back(v);
      v = -1;
    }
  }
  out.push_back(v);
  return out;
}

int at_least_one(const std::vector<int>& p, std::size_t i) {
  return i < p.size() && p[i] > 0 ? p[i] : 1;
}

void select_graphic_rendition(const std::vector<int>& p) {
  std::uint8_t a = crt_text_attr();
  for (int v : p) {
    if (v <= 0)
      a = 0x07;
    else if (v == 1)
      a |= 0x08;
    else if (v == 5)
      a |= 0x80;
    else if (v == 22)
      a &= 0xF7;
    else if (v == 25)
      a &= 0x7F;
    else if (v >= 30 && v <= 37)
      a = static_cast<std::uint8_t>((a & 0xF8) | PC_COLOUR[v - 30]);
    else if (v == 39)
      a = static_cast<std::uint8_t>((a & 0xF8) | 7);
    else if (v >= 40 && v <= 47)
      a = static_cast<std::uint8_t>((a & 0x8F) | (PC_COLOUR[v - 40] << 4));
    else if (v == 49)
      a &= 0x8F;
  }
  crt_set_text_attr(a);
  // The caller's terminal took the same code: both sides now show this colour.
  if (state.ansi && !state.avatar) door_set_sent_attr(a);
}

void clamp_goto(int x, int y) {
  crt_goto_xy(std::clamp(x, 1, 80), std::clamp(y, 1, status_bar_shown() ? 23 : 25));
}

void control_sequence(std::string_view body, char final_byte) {
  std::vector<int> p = parameters(body);
  int x = crt_where_x(), y = crt_where_y();
  switch (final_byte) {
    case 'm':
      select_graphic_rendition(p);
      break;
    case 'H':
    case 'f':
      clamp_goto(at_least_one(p, 1), at_least_one(p, 0));
      break;
    case 'A':
      clamp_goto(x, y - at_least_one(p, 0));
      break;
    case 'B':
      clamp_goto(x, y + at_least_one(p, 0));
      break;
    case 'C':
      clamp_goto(x + at_least_one(p, 0), y);
      break;
    case 'D':
      clamp_goto(x - at_least_one(p, 0), y);
      break;
    case 'J':
      if (p[0] == 2) crt_clear_screen();
      break;
    case 'K':
      crt_clear_to_eol();
      break;
    case 's':
      parser.saved_x = x;
      parser.saved_y = y;
      break;
    case 'u':
      clamp_goto(parser.saved_x, parser.saved_y);
      break;
    default:
      break;  // codes the local screen has no use for
  }
}

// How many bytes the AVATAR command at the start of s takes; 0 while it is not complete.
std::size_t avatar_length(std::string_view s) {
  if (s.size() < 2) return 0;
  switch (s[1]) {
    case 0x01:
      return s.size() >= 3 ? 3 : 0;
    case 0x08:
      return s.size() >= 4 ? 4 : 0;
    default:
      return 2;
  }
}

void avatar_command(std::string_view s) {
  int x = crt_where_x(), y = crt_where_y();
  switch (s[1]) {
    case 0x01:
      crt_set_text_attr(static_cast<std::uint8_t>(s[2] & 0x7F));
      if (state.avatar) door_set_sent_attr(crt_text_attr());  // the caller took it too
      break;
    case 0x02:
      crt_set_text_attr(static_cast<std::uint8_t>(crt_text_attr() | 0x80));
      if (state.avatar) door_set_sent_attr(crt_text_attr());
      break;
    case 0x03:
      clamp_goto(x, y - 1);
      break;
    case 0x04:
      clamp_goto(x, y + 1);
      break;
    case 0x05:
      clamp_goto(x - 1, y);
      break;
    case 0x06:
      clamp_goto(x + 1, y);
      break;
    case 0x07:
      crt_clear_to_eol();
      break;
    case 0x08:
      clamp_goto(static_cast<std::uint8_t>(s[3]), static_cast<std::uint8_t>(s[2]));
      break;
    default:
      break;
  }
}

// Tries to finish the held code; true when it is done (acted on or let go as text).
bool finish_held() {
  std::string& h = parser.held;
  if (h[0] == ESC) {
    if (h.size() < 2) return false;
    if (h[1] != '[') {
      crt_write(h);
      return true;
    }
    char last = h.back();
    if (h.size() > 2 && last >= 0x40 && last <= 0x7E) {
      control_sequence(std::string_view(h).substr(2, h.size() - 3), last);
      return true;
    }
    if (h.size() > MAX_CODE) {
      crt_write(h);
      return true;
    }
    return false;
  }
  std::size_t n = avatar_length(h);
  if (n == 0) return false;
  avatar_command(h);
  if (h.size() > n) crt_write(h.substr(n));
  return true;
}
}  // namespace

void local_screen_write(std::string_view text) {
  bool avatar = state.avatar;
  std::string run;
  for (char c : text) {
    if (!parser.held.empty()) {
      parser.held.push_back(c);
      if (finish_held()) parser.held.clear();
      continue;
    }
    if (c == ESC || (avatar && c == AVT)) {
      crt_write(run);
      run.clear();
      parser.held.push_back(c);
    } else if (avatar && c == FORM_FEED) {
      crt_write(run);
      run.clear();
      crt_clear_screen();
    } else {
      run.push_back(c);
    }
  }
  crt_write(run);
}

void local_screen_reset() {
  parser = Parser{};
}

}  // namespace door
