// The door library's small helpers; see text_utils.h.
#include "door/text_utils.h"

#include <array>

#include "door/dos_calls.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"

namespace door {

// Every direct read or write of screen cells starts from this segment. detect_multitasker may
// change it, so it has to run before anything is drawn.
std::uint16_t screen_segment = TEXT_SEGMENT;
bool desqview = false;

namespace {
constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";
constexpr std::uint16_t MONO_SEGMENT = 0xB000;
constexpr std::uint32_t BDA_VIDEO_MODE = 0x449;
constexpr std::uint8_t MONO_MODE = 7;
constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int RUN_ERROR_OFF_SCREEN = 255;  // a row off the screen is the program's own fault

// Lower-case letters of code page 437 beyond a-z, with their capitals.
struct CasePair {
  std::uint8_t lower, upper;
};
constexpr std::array<CasePair, 8> CP437_CAPITALS{{{0x81, 0x9A},
                                                  {0x82, 0x90},
                                                  {0x84, 0x8E},
                                                  {0x86, 0x8F},
                                                  {0x87, 0x80},
                                                  {0x91, 0x92},
                                                  {0x94, 0x99},
                                                  {0xA4, 0xA5}}};

// Keeps the last two digits: 2031 gives "31", and 5 gives "05".
std::string two_digits(unsigned v) {
  return pad_left(num_to_str(static_cast<std::int32_t>(v % 100)), 2, '0');
}
}  // namespace

std::string cut(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, std::min(n, text.size())));
}

std::string num_to_str(std::int32_t value) {
  if (value <= 0) return "0";
  return std::to_string(value);
}

std::string repeat_char(char ch, std::uint8_t count) {
  return std::string(count, ch);
}

// Fills but does not cut: a text already as wide as asked comes back whole. "12" at width 5 with
// '0' gives "00012". Widths above 255 count as 255.
std::string pad_left(std::string_view text, std::size_t width, char fill) {
  width = std::min(width, MAX_TEXT);
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), fill) + std::string(text);
}

std::string pad_right(std::string_view text, std::size_t width, char fill) {
  width = std::min(width, MAX_TEXT);
  if (text.size() >= width) return std::string(text);
  return std::string(text) + std::string(width - text.size(), fill);
}

// An empty text gives NUL, which is_blank_char counts as a blank.
char last_char(std::string_view text) {
  return text.empty() ? '\0' : text.back();
}

bool is_blank_char(char ch) {
  auto b = static_cast<std::uint8_t>(ch);
  return b == 0 || b == 9 || b == 32 || b == 255;
}

std::string trim_left(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank_char(text[i])) ++i;
  return std::string(text.substr(i));
}

std::string trim_right(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && is_blank_char(text[n - 1])) --n;
  return std::string(text.substr(0, n));
}

std::string trim(std::string_view text) {
  return trim_left(trim_right(text));
}

// A path ending in a colon is left alone, since "C:" means the drive's current directory and "C:\"
// its root. An empty path stays empty instead of turning into the root.
std::string add_backslash(std::string_view path) {
  std::string p = trim(path);
  if (!p.empty() && p.back() != ':' && p.back() != '\\') p.push_back('\\');
  return cut(p);
}

// ASCII letters go by arithmetic and the others through the table, so the result does not depend
// on the C locale. A byte without an entry comes back unchanged.
char upcase_char(char ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<char>(ch - 'a' + 'A');
  auto b = static_cast<std::uint8_t>(ch);
  for (const CasePair& p : CP437_CAPITALS)
    if (p.lower == b) return static_cast<char>(p.upper);
  return ch;
}

std::string upcase_str(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = upcase_char(c);
  return s;
}

// Takes one optional sign and then digits only, after trimming. "12a", "-" and an empty text all
// give 0, so a caller cannot tell a bad number from a real zero.
std::int32_t text_to_int(std::string_view text) {
  std::string t = trim(text);
  if (t.empty()) return 0;
  std::size_t i = 0;
  bool negative = false;
  if (t[0] == '-' || t[0] == '+') {
    negative = t[0] == '-';
    i = 1;
  }
  if (i == t.size()) return 0;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return 0;
    v = v * 10 + (t[i] - '0');
    // The bound is one more than the largest positive value so that -2147483648 gets through. The
    // same digits without the minus are turned away after the loop.
    if (v > std::int64_t{0x80000000}) return 0;  // overflow is not a valid number
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFF) return 0;
  return static_cast<std::int32_t>(v);
}

std::string byte_to_hex(std::uint8_t b) {
  return {HEX_DIGITS[b >> 4], HEX_DIGITS[b & 15]};
}

// Characters that are not hex digits are skipped, and of a long text the last two digits remain:
// "$1F" gives 1Fh, "123" gives 23h.
std::uint8_t hex_to_byte(std::string_view text) {
  std::uint8_t v = 0;
  for (char c : upcase_str(text)) {
    std::size_t d = HEX_DIGITS.find(c);
    if (d == std::string_view::npos) continue;
    v = static_cast<std::uint8_t>(v * 16 + d);
  }
  return v;
}

std::string date_string() {
  DosDate d = dos_get_date();
  return two_digits(d.month) + "-" + two_digits(d.day) + "-" + two_digits(d.year);
}

std::string time_string(bool with_seconds, bool with_hundredths) {
  DosTime t = dos_get_time();
  std::string s = two_digits(t.hour) + ":" + two_digits(t.minute);
  if (with_seconds) s.append(":").append(two_digits(t.second));
  if (with_hundredths) s.append(".").append(two_digits(t.hundredths));
  return cut(s, 15);
}

void screen_write_at(int column, int row, std::string_view text) {
  // A bad row or a negative column is a run-time error, while a column past the right edge merely
  // leaves nothing to write.
  if (row < 0 || row >= SCREEN_ROWS || column < 0) run_error(RUN_ERROR_OFF_SCREEN);
  text = text.substr(0, std::min<std::size_t>(text.size(), SCREEN_COLUMNS));
  // Cuts at the right edge so the text does not run on into the next row: five characters at
  // column 78 leave two.
  if (column + static_cast<int>(text.size()) > SCREEN_COLUMNS)
    text = text.substr(0, static_cast<std::size_t>(std::max(0, SCREEN_COLUMNS - column)));
  Machine& m = machine();
  std::uint32_t base = (std::uint32_t{screen_segment} << 4) +
                       static_cast<std::uint32_t>(row * SCREEN_COLUMNS * 2 + column * 2);
  std::uint8_t attr = crt_text_attr();
  for (std::size_t i = 0; i < text.size(); ++i) {
    m.write8(base + static_cast<std::uint32_t>(i * 2), static_cast<std::uint8_t>(text[i]));
    m.write8(base + static_cast<std::uint32_t>(i * 2 + 1), attr);
  }
}

// Asks DOS to set a date that cannot exist. Plain DOS refuses it with AL = FFh, while DESQview
// knows the letters in CX and DX and answers with something else. The segment is set from the
// video mode first, because the second call needs it as input.
void detect_multitasker() {
  screen_segment = machine().read8(BDA_VIDEO_MODE) == MONO_MODE ? MONO_SEGMENT : TEXT_SEGMENT;
  Regs r;
  r.ax = 0x2B01;
  r.cx = 0x4445;  // "DESQ"
  r.dx = 0x5351;
  machine().int86(0x21, r);
  // A DOS without the call at all (carry set) has no DESQview either.
  if (r.al() == 0xFF || r.carry()) {
    desqview = false;
    return;
  }
  desqview = true;
  Regs v;
  // Hands over the real screen segment and gets back the one to draw in, DESQview's buffer for
  // this window. Writing to the real segment would draw over other windows.
  v.set_ah(0xFE);
  v.es = screen_segment;
  v.di = 0;
  machine().int86(0x10, v);
  screen_segment = v.es;
}

// Gives the rest of this program's turn to the others, for use in waiting loops. Without DESQview
// it returns at once, and interrupt 15h is not called.
void give_up_time_slice() {
  if (!desqview) return;
  Regs r;
  r.ax = 0x1000;
  machine().int86(0x15, r);
}

void text_utils_init() {
  detect_multitasker();
}

// The flag any records that a word has begun, even one without characters, so "" in quotes counts
// as an empty word while a run of blanks adds none. x"y z"w is the single word xy zw. An unclosed
// quote runs to the end of the line.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

}  // namespace door
