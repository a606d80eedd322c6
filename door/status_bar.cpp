// The status-bar pages; see status_bar.h. Each page is two lines built the way the host's
// own bar lays them out, so a sysop finds every field in its usual column.
#include "door/status_bar.h"

#include <algorithm>

#include "door/door_state.h"
#include "door/dos_calls.h"
#include "door/lang.h"
#include "door/node_files.h"
#include "door/scrambled_texts.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"

namespace door {

namespace {
// Builds two-line pages from the caller's record in `exitinfo` and from `state`, and draws them
// over the bottom two screen rows. status_bar_show turns the requested number into a page, gets
// its text from status_page_lines, writes both rows and then sets the console window to match. The
// page number is kept in `exitinfo.status_page`, which the next call compares against and
// status_bar_shown reads, so it is stored only after the drawing. Rows and columns for
// screen_write_at count from 0, those for crt_window from 1.
constexpr int UPPER_ROW = 23;
constexpr int LOWER_ROW = 24;
constexpr int BAR_WIDTH = 80;
constexpr int CHAT_COLUMN = 56;
constexpr std::uint8_t PLAIN_ATTR = 0x07;

std::string num(std::uint32_t v) {
  return num_to_str(static_cast<std::int32_t>(v));
}

// Pads on the right to a column, never cutting.
void pad_to(std::string& s, std::size_t column) {
  s = pad_right(s, column);
}

// Half the length is taken off column 40: a 60-character text gets 10 leading spaces. A text wider
// than the bar would give a negative lead, which becomes 0.
std::string centred(const std::string& text) {
  int lead = 40 - static_cast<int>(text.size() / 2);
  return std::string(static_cast<std::size_t>(std::max(0, lead)), ' ') + text;
}

std::array<std::string, 2> page_1() {
  std::string up = exitinfo.user_name + " of " + exitinfo.location + " at " + num(exitinfo.baud);
  // The suffix is tested for being empty before its first character is read. A slash is added only
  // where the suffix lacks one, so "ARQ" and "/ARQ" look the same.
  if (exitinfo.error_free && !state.connect_suffix.empty())
    up += (state.connect_suffix[0] == '/' ? "" : "/") + state.connect_suffix;
  up += " bps";
  // The tag fills columns 51 to 56, so the cut to 57 below keeps it whole however long the name
  // and location are.
  if (exitinfo.emsi_session) {
    up = cut(up, 50);
    pad_to(up, 51);
    up += "[EMSI]";
  }
  up = cut(up, 57);
  pad_to(up, 58);
  up += std::string("[PAGE ") + (paging_allowed_now() ? "ON" : "OFF") + "]";
  pad_to(up, 69);
  up += "[Line:" + pad_left(num(state.node), 2) + "]";

  std::string low = "Security: " + pad_right(num(exitinfo.security), 5) +
                    " Time: " + num(exitinfo.minutes_left) + " mins ";
  if (exitinfo.sysop_next) {
    pad_to(low, 38);
    low += "[SN]";
  }
  if (exitinfo.rip_mode) {
    pad_to(low, 43);
    low += "[RIP]";
  } else {
    if (state.ansi) {
      pad_to(low, 43);
      low += "[ANSI]";
    }
    if (state.avatar) {
      pad_to(low, 50);
      low += "[AVT]";
    }
  }
  pad_to(low, 69);
  low += "[F9]=Help";
  return {up, low};
}

std::array<std::string, 2> page_2() {
  // The second field starts at column 22 while the phone number has at most 14 characters after
  // the 8-character label. A longer one pushes it right, to column 29 at the furthest.
  std::string up = cut(pad_right("Voice#: " + exitinfo.voice_phone, 22), 29);
  up += "Last Call    : " + exitinfo.last_time + " on " + format_date(exitinfo.last_date, 4);
  up += "  First Call : " + format_date(exitinfo.first_call_date, 4);
  std::string low = cut(pad_right("Data #: " + exitinfo.data_phone, 22), 29);
  low += "Times Called : " + num(exitinfo.times_called);
  pad_to(low, 47);
  DosDate today = dos_get_date();
  low += "Age : " + num(static_cast<std::uint32_t>(
                        age_on(exitinfo.birth_date, today.year, today.month, today.day)));
  pad_to(low, 58);
  low += "Birthdate : " + format_date(exitinfo.birth_date, 4);
  return {up, low};
}

std::array<std::string, 2> page_3() {
  std::string up = "UpLoads: " + num(exitinfo.upload_kb) + "k, " + num(exitinfo.uploads) + " files";
  pad_to(up, 32);
  up += "Downloads: " + num(exitinfo.download_kb) + "k, " + num(exitinfo.downloads) + " files";
  std::string low = "Flags: (A):" + flags_to_string(exitinfo.flags[0]) +
                    "  (B):" + flags_to_string(exitinfo.flags[1]) +
                    "  (C):" + flags_to_string(exitinfo.flags[2]) +
                    "  (D):" + flags_to_string(exitinfo.flags[3]);
  return {up, low};
}

std::array<std::string, 2> page_4() {
  std::string up = "Last Caller: " + exitinfo.last_caller +
                   "    Total System Calls : " + num_to_str(exitinfo.total_calls);
  pad_to(up, 67);
  up += "[Time:" + time_string(false, false) + "]";
  std::string low = exitinfo.event_due == 1 ? "Next Event: " + exitinfo.event_start + ", " +
                                                  "errlvl: " + num(exitinfo.event_errorlevel)
                                            : std::string("Next Event: none, errlvl: 0");
  std::string comment = trim(exitinfo.comment);
  if (!comment.empty()) low += ", Com: " + comment;
  return {up, low};
}

std::array<std::string, 2> page_5() {
  std::string up = "Msgs posted    : " + num(exitinfo.messages_posted);
  pad_to(up, 29);
  up += "Highread : " + num(exitinfo.last_read);
  // The caption is right-aligned to end just before column 65: 10 characters start at column 55.
  // The size test keeps the unsigned subtraction from wrapping for a long caption.
  std::size_t caption_at = state.status_caption.size() < 65 ? 65 - state.status_caption.size() : 0;
  pad_to(up, caption_at);
  up += state.status_caption;
  pad_to(up, 67);
  up += "Group : " + num(exitinfo.group);
  std::string low = "Netmail credit : " + num(exitinfo.credit);
  pad_to(low, 29);
  low += "Handle   : " + exitinfo.handle;
  return {up, low};
}

std::array<std::string, 2> page_7() {
  if (!exitinfo.emsi_session) return {bar_text(BarText::emsi_none), ""};
  std::string software = exitinfo.emsi_software;
  std::string word;
  // The last space divides name from version: "Some Mailer 2.1" gives "Some Mailer" and "2.1".
  // Without a space the whole text stays on the upper line and the version is empty.
  if (std::size_t space = software.rfind(' '); space != std::string::npos) {
    word = software.substr(space + 1);
    software = software.substr(0, space);
  }
  std::string up = bar_text(BarText::emsi_software) + software;
  std::string low = bar_text(BarText::emsi_version) + word;
  std::size_t requests_at =
      exitinfo.emsi_requests.size() < 79 ? 79 - exitinfo.emsi_requests.size() : 0;
  pad_to(low, requests_at);
  low += exitinfo.emsi_requests;
  return {up, low};
}
}  // namespace

int age_on(std::string_view birth_date, int year, int month, int day) {
  std::string b = cut(birth_date, 8);
  // Month, day and year are read at offsets 0, 3 and 6. A field past the end of a short date reads
  // as 0, so an empty date fails the month check below and gives age 0.
  auto field = [&](std::size_t at) { return at < b.size() ? text_to_int(b.substr(at, 2)) : 0; };
  int bm = field(0), bd = field(3), by = field(6);
  if (by < 0 || by > 99 || bm < 1 || bm > 12 || bd < 1 || bd > 31) return 0;
  // The two digits name the latest year not after this one: 70 is 1970 in 2027, 26 is 2026.
  int born = year - year % 100 + by;
  if (born > year) born -= 100;
  // Starts as if the birthday were still to come this year, then adds one once it is reached: born
  // 06-15-70, the age is 56 on 14 June 2027 and 57 on the 15th.
  int age = year - born - 1;
  if (month > bm || (month == bm && day >= bd)) ++age;
  return std::max(age, 0);  // born later this year: a date still to come
}

std::array<std::string, 2> status_page_lines(std::uint8_t page) {
  switch (page) {
    case 1:
      return page_1();
    case 2:
      return page_2();
    case 3:
      return page_3();
    case 4:
      return page_4();
    case 5:
      return page_5();
    case 6:
      return {centred(bar_text(BarText::about_1)), centred(bar_text(BarText::about_2))};
    case 7:
      return page_7();
    case 9:
      return {bar_text(BarText::legend_1), bar_text(BarText::legend_2)};
    // Blank lines are also what page 10 gets, and status_bar_show uses them to wipe the bar when
    // it is turned off.
    default:
      return {"", ""};
  }
}

bool status_bar_shown() {
  return exitinfo.status_page >= 1 && exitinfo.status_page < STATUS_OFF;
}

// Numbers 1 to 10 do nothing when that page is already up; 11 to 20 draw page n - 10 regardless,
// so 11 redraws page 1 with fresh values. Other numbers are ignored.
void status_bar_show(std::uint8_t n) {
  std::uint8_t p = 0;
  if (n >= 1 && n <= 10) {
    if (n == exitinfo.status_page) return;
    p = n;
  } else if (n >= 11 && n <= 20) {
    p = static_cast<std::uint8_t>(n - 10);
  } else {
    return;
  }
  std::array<std::string, 2> lines = status_page_lines(p);
  std::uint8_t saved = crt_text_attr();
  crt_set_text_attr(p == STATUS_OFF ? PLAIN_ATTR : status_attr());
  // With the bar already off, the two rows belong to the 25-row window and may hold ordinary
  // output, so a forced "off" must not blank them.
  if (!(p == STATUS_OFF && exitinfo.status_page == STATUS_OFF)) {
    // Both rows are filled to the full width, so a shorter page leaves nothing of the longer one
    // before it.
    screen_write_at(0, UPPER_ROW, pad_right(cut(lines[0], BAR_WIDTH), BAR_WIDTH));
    screen_write_at(0, LOWER_ROW, pad_right(cut(lines[1], BAR_WIDTH), BAR_WIDTH));
  }
  // The 12 characters take columns 56 to 67, between "[AVT]" ending at 54 and "[F9]=Help" at 69,
  // so they must be written after the page itself.
  if (p == 1 && exitinfo.wants_chat) {
    crt_set_text_attr(chat_attr());
    screen_write_at(CHAT_COLUMN, LOWER_ROW, "[WANTS CHAT]");
  }
  crt_set_text_attr(saved);
  // The cursor is read before the window changes and put back afterwards. With a bar up its row is
  // limited to 23, as rows 24 and 25 lie outside the window.
  int x = crt_where_x();
  int y = crt_where_y();
  if (p == STATUS_OFF) {
    crt_window(1, 1, 80, 25);
  } else {
    y = std::min(y, 23);
    crt_window(1, 1, 80, 23);
  }
  crt_goto_xy(x, y);
  exitinfo.status_page = p;
}

}  // namespace door
