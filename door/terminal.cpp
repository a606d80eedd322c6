// Terminal output; see terminal.h.
#include "door/terminal.h"

#include <algorithm>
#include <array>

#include "door/comm.h"
#include "door/door_state.h"
#include "door/status_bar.h"
#include "door/text_utils.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"

namespace door {

namespace {
// PC colour number to ANSI colour digit: the PC counts blue first, ANSI red first.
constexpr std::array<char, 8> ANSI_COLOUR_DIGIT{'0', '4', '2', '6', '1', '5', '3', '7'};
constexpr char AVT = 0x16;  // ^V leads every AVATAR command
constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
// door_goto_xy clamps to this row while the status bar is shown, so the caller's cursor stays off
// rows 24 and 25.
constexpr int BAR_FREE_ROWS = 23;
constexpr std::size_t SAVED_HEADER = 8;
constexpr std::uint8_t PLAIN_ATTR = 0x07;  // light grey on black, DOS's own

// Both conditions gate what the colour and cursor calls send. When either fails, those calls
// change only the local side.
bool caller_sees_sequences() {
  return state.door_active && !state.remote_off;
}

bool caller_has_colour() {
  return state.ansi || state.avatar;
}

void local_goto(int x, int y) {
  crt_goto_xy(x, y);
}

std::uint8_t last_sent_attr = 0;  // what the caller's terminal shows now
}  // namespace

std::uint8_t door_sent_attr() {
  return last_sent_attr;
}

void door_set_sent_attr(std::uint8_t attr) {
  last_sent_attr = attr;
}

// The local attribute is reset first, whether or not a caller is there to be told. What went out
// is then recorded, so a second call sends nothing.
void door_reset_caller_colour() {
  crt_set_text_attr(PLAIN_ATTR);
  if (!caller_sees_sequences() || state.local_mode) return;
  // 0: no colour went out, the terminal shows the host's own; 07h: plain already.
  if (last_sent_attr == 0 || last_sent_attr == PLAIN_ATTR) return;
  if (state.avatar)
    fossil_send_string(std::string{AVT, 0x01, PLAIN_ATTR});
  else if (state.ansi)
    fossil_send_string("\x1b[0m");
  if (caller_has_colour()) last_sent_attr = PLAIN_ATTR;
}

// Builds one SGR sequence out of the parts that differ, each ending in a semicolon. From 07h to
// 1Eh bold comes on, PC colour 6 becomes digit 3 and background 1 becomes 4, which gives
// ESC[1;33;44m. Equal attributes give an empty string.
std::string ansi_colour_sequence(std::uint8_t old_attr, std::uint8_t new_attr) {
  if (old_attr == new_attr) return {};
  char fg = ANSI_COLOUR_DIGIT[new_attr & 7];
  char bg = ANSI_COLOUR_DIGIT[(new_attr & 0x70) >> 4];
  bool fg_changed = (old_attr & 7) != (new_attr & 7);
  bool bg_changed = (old_attr & 0x70) != (new_attr & 0x70);
  bool bold = (new_attr & 0x08) != 0;
  bool bold_changed = ((old_attr ^ new_attr) & 0x08) != 0;
  bool blink = (new_attr & 0x80) != 0;
  bool blink_changed = ((old_attr ^ new_attr) & 0x80) != 0;
  std::string text;
  // SGR cannot switch bold or blink off alone on the terminals of the day: reset and rebuild.
  if ((bold_changed && !bold) || (blink_changed && !blink)) {
    text = "0;";
    // After the reset the terminal stands at white on black, so only what differs from 7 on 0 has
    // to be named again. From 1Fh to 17h this gives ESC[0;44m; from 0Fh to 07h it gives ESC[0m.
    fg_changed = fg != '7';
    bg_changed = bg != '0';
    bold_changed = bold;
    blink_changed = blink;
  }
  if (bold_changed && bold) text += "1;";
  if (blink_changed && blink) text += "5;";
  if (fg_changed) text += std::string("3") + fg + ";";
  if (bg_changed) text += std::string("4") + bg + ";";
  if (!text.empty()) text.pop_back();
  return "\x1b[" + text + "m";
}

// The attribute command carries only the low seven bits, and blink is a command of its own. From
// 07h to 87h the blink command alone is enough, two bytes. From 87h to 07h the attribute goes out
// again without it.
std::string avatar_colour_sequence(std::uint8_t old_attr, std::uint8_t new_attr) {
  if (old_attr == new_attr) return {};
  if ((old_attr ^ new_attr) == 0x80 && (new_attr & 0x80) != 0) return {AVT, 0x02};
  std::string s{AVT, 0x01, static_cast<char>(new_attr & 0x7F)};
  if ((new_attr & 0x80) != 0) s += std::string{AVT, 0x02};
  return s;
}

// Starts from the full position, which is right from anywhere, and takes a candidate only if it is
// strictly shorter. From column 10 to column 12 on row 5, ESC[5;12H has seven characters and
// ESC[2C has four, so the relative move wins. A left-out row or column counts as 1.
std::string ansi_goto_sequence(int from_x, int from_y, int x, int y) {
  const std::string csi = "\x1b[";
  std::string best = csi + std::to_string(y) + ";" + std::to_string(x) + "H";
  auto consider = [&](const std::string& s) {
    if (s.size() < best.size()) best = s;
  };
  if (x == 1) consider(csi + std::to_string(y) + "H");
  if (y == 1) consider(csi + ";" + std::to_string(x) + "H");
  if (x == 1 && y == 1) consider(csi + "H");
  if (x == from_x && y != from_y)
    consider(csi + std::to_string(std::abs(y - from_y)) + (y < from_y ? "A" : "B"));
  if (y == from_y && x != from_x)
    consider(csi + std::to_string(std::abs(x - from_x)) + (x < from_x ? "D" : "C"));
  return best;
}

// Single steps have two-byte commands; any other move names the place in four bytes, row before
// column. Column 40, row 12 goes out as ^V ^H 0Ch 28h.
std::string avatar_goto_sequence(int from_x, int from_y, int x, int y) {
  if (x == from_x && y == from_y + 1) return {AVT, 0x04};
  if (x == from_x && y == from_y - 1) return {AVT, 0x03};
  if (y == from_y && x == from_x + 1) return {AVT, 0x06};
  if (y == from_y && x == from_x - 1) return {AVT, 0x05};
  return {AVT, 0x08, static_cast<char>(y), static_cast<char>(x)};
}

// Sends the difference between the local attribute and the last one sent. It does not ask
// caller_sees_sequences itself; the two colour setters below do that before they call it.
void door_send_colour() {
  std::uint8_t now = crt_text_attr();
  if (now == last_sent_attr) return;
  if (state.avatar)
    fossil_send_string(avatar_colour_sequence(last_sent_attr, now));
  else if (state.ansi)
    fossil_send_string(ansi_colour_sequence(last_sent_attr, now));
  // A terminal without ANSI or AVATAR was sent nothing, so the record of what it shows stays as it
  // was.
  if (caller_has_colour()) last_sent_attr = now;
}

void door_text_colour(std::uint8_t colour) {
  // The mask 70h keeps the background and drops blink, which comes back only for colours above 15.
  // With 17h current, colour 14 gives 1Eh and colour 142 gives 9Eh.
  std::uint8_t a = static_cast<std::uint8_t>((crt_text_attr() & 0x70) | (colour & 0x0F));
  if (colour > 15) a |= 0x80;
  crt_set_text_attr(a);
  if (caller_sees_sequences() && caller_has_colour()) door_send_colour();
}

void door_text_background(std::uint8_t colour) {
  // 8Fh keeps the foreground, bold and blink. Only three bits of the colour count, so 9 sets the
  // same background as 1.
  crt_set_text_attr(static_cast<std::uint8_t>((crt_text_attr() & 0x8F) | ((colour & 7) << 4)));
  if (caller_sees_sequences() && caller_has_colour()) door_send_colour();
}

void door_goto_xy(int x, int y) {
  if (!caller_sees_sequences()) {
    local_goto(x, y);
    return;
  }
  // Below 1 the local screen would not move while the caller's terminal did.
  x = std::clamp(x, 1, SCREEN_COLUMNS);
  y = std::clamp(y, 1, status_bar_shown() ? BAR_FREE_ROWS : SCREEN_ROWS);
  // The local cursor stands for the caller's. It has to be read before the local move, because the
  // relative sequences are worked out from it.
  int from_x = crt_where_x();
  int from_y = crt_where_y();
  if (x == from_x && y == from_y) return;
  if (state.avatar) {
    fossil_send_string(avatar_goto_sequence(from_x, from_y, x, y));
    local_goto(x, y);
  } else if (state.ansi) {
    fossil_send_string(ansi_goto_sequence(from_x, from_y, x, y));
    local_goto(x, y);
  } else {
    // A plain terminal only moves forward: line ends, spaces and backspaces, seen alike on
    // both sides. Each loop stops when the cursor no longer moves (the window's edge).
    for (int row = crt_where_y(); row < y; row = crt_where_y()) {
      write_stdout("\r\n");
      if (crt_where_y() == row) break;
    }
    // Columns come after rows because the line ends sent above put the cursor back at the left
    // edge.
    for (int col = crt_where_x(); col < x; col = crt_where_x()) {
      write_stdout(" ");
      if (crt_where_x() <= col) break;
    }
    for (int col = crt_where_x(); col > x; col = crt_where_x()) {
      write_stdout("\b");
      if (crt_where_x() >= col) break;
    }
  }
}

// A rectangle reaching over the edge is shrunk to what is on the screen: left 70 with width 20
// keeps 11 columns. The clamping also makes the rectangle's values fit the header's single bytes.
SavedScreen screen_save(int left, int top, int width, int height) {
  left = std::clamp(left, 1, SCREEN_COLUMNS);
  top = std::clamp(top, 1, SCREEN_ROWS);
  width = std::clamp(width, 0, SCREEN_COLUMNS - left + 1);
  height = std::clamp(height, 0, SCREEN_ROWS - top + 1);
  SavedScreen s;
  // Each cell takes two bytes, character and attribute, so a full screen needs 8 + 80 * 25 * 2 =
  // 4008 bytes.
  s.block.resize(SAVED_HEADER + static_cast<std::size_t>(width * height * 2));
  // The cursor is kept as a screen position, so a restore finds it whatever the window.
  s.block[0] = static_cast<std::uint8_t>(left);
  s.block[1] = static_cast<std::uint8_t>(top);
  s.block[2] = static_cast<std::uint8_t>(crt_where_x());
  s.block[3] = static_cast<std::uint8_t>(crt_where_y());
  s.block[4] = static_cast<std::uint8_t>(width);
  s.block[5] = static_cast<std::uint8_t>(height);
  s.block[6] = last_sent_attr;
  s.block[7] = exitinfo.status_page;
  Machine& m = machine();
  std::uint32_t base = std::uint32_t{screen_segment} << 4;
  std::size_t out = SAVED_HEADER;
  // A screen row is 160 bytes of text memory. The saved cells follow each other without gaps, and
  // screen_restore must walk them in the same order.
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width * 2; ++c)
      s.block[out++] =
          m.read8(base + static_cast<std::uint32_t>((top - 1 + r) * 160 + (left - 1) * 2 + c));
  return s;
}

void screen_restore(SavedScreen saved) {
  if (saved.block.size() < SAVED_HEADER) return;
  const auto& b = saved.block;
  int left = b[0], top = b[1], width = b[4], height = b[5];
  // Both size checks come before the first change, so a block too short for its own header's width
  // and height leaves the screen and cursor alone.
  if (saved.block.size() < SAVED_HEADER + static_cast<std::size_t>(width * height * 2)) return;
  local_goto(b[2], b[3]);
  crt_set_text_attr(b[6]);
  last_sent_attr = b[6];
  Machine& m = machine();
  std::uint32_t base = std::uint32_t{screen_segment} << 4;
  std::size_t in = SAVED_HEADER;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width * 2; ++c)
      m.write8(base + static_cast<std::uint32_t>((top - 1 + r) * 160 + (left - 1) * 2 + c),
               b[in++]);
  // With width at most 80 and height at most 25, the sum 105 is reached only by a full-screen
  // save. Such a restore also writes over the status bar's rows, so the bar is shown again from
  // the saved page.
  if (width + height == SCREEN_COLUMNS + SCREEN_ROWS)
    status_bar_show(static_cast<std::uint8_t>(b[7] + 10));
}

}  // namespace door
