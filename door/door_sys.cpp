// The DOOR.SYS codec; see door_sys.h. Lines are counted from 1 as the hosts' own lists count
// them; a line the door does not use is skipped on reading and written with a plain default.
#include "door/door_sys.h"

#include <algorithm>
#include <array>
#include <vector>

#include "door/door_files.h"
#include "door/drop_text.h"
#include "door/text_utils.h"

namespace door {

namespace {
// Converts DOOR.SYS text to and from a DoorSysInfo, and turns that into the common DropFile the
// start routine takes over. Reading goes from bytes to lines to checked fields, then to an
// EXITINFO-style record with its encoded image; writing goes straight from the fields to lines.
// Both directions know a short form of 31 lines and a full one of 52, and depend on each field's
// line position. Nothing is kept between calls.
constexpr std::string_view FILE_NAME = "DOOR.SYS";
constexpr std::size_t USER_NAME_MAX = 35, LOCATION_MAX = 25, PHONE_MAX = 15, DATE_MAX = 8,
                      TIME_MAX = 5, COMMENT_MAX = 80;
// The largest signed 32-bit value, the upper limit for the counters read below.
constexpr std::uint32_t COUNT_MAX = 0x7FFFFFFF;
constexpr std::uint8_t ANSI_BIT = 0x08, CLEAR_BIT = 0x02;
constexpr std::uint16_t DEFAULT_SCREEN_LENGTH = 24;

struct GraphicsWord {
  std::string_view word;
  DoorSysGraphics graphics;
};
// Serves both reading and writing. The words must be in capitals, since the parser raises the
// line's text before comparing.
constexpr std::array<GraphicsWord, 4> GRAPHICS_WORDS{{{"NG", DoorSysGraphics::plain},
                                                      {"GR", DoorSysGraphics::ansi},
                                                      {"7E", DoorSysGraphics::seven_bit},
                                                      {"RIP", DoorSysGraphics::rip}}};

// A text field as the door keeps it: no blanks at either end, no longer than its record field.
std::string field_text(const std::string& line, std::size_t max) {
  // The second trim removes a blank that the cut may have left at the end: with a limit of 5,
  // "ABCD EF" becomes "ABCD " and then "ABCD".
  return trim(cut(trim(line), max));
}

// EXITINFO.BBS keeps dates as MM-DD-YY; DOOR.SYS writes MM/DD/YY.
std::string exitinfo_date(std::string_view date) {
  std::string d(date);
  std::replace(d.begin(), d.end(), '/', '-');
  return d;
}

// Holds at the top instead of wrapping: a speed of 115200 becomes 65535, where a plain cast would
// give 49664.
std::uint16_t clamp16(std::uint32_t v) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF));
}
}  // namespace

// Fields are checked in line order and the first bad one refuses the whole file, with its line
// number in the error.
DoorSysResult parse_door_sys(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> lines = text_lines(bytes);
  // Blank lines after the last field are a host's habit, not more fields.
  while (lines.size() > DOOR_SYS_LINES && trim(lines.back()).empty()) lines.pop_back();
  std::size_t count = lines.size();
  // 31 lines, or 52 and more, are accepted, with lines past 52 ignored. A count from 32 to 51 is
  // refused, because the later fields would be read from lines that do not exist.
  if (count < DOOR_SYS_SHORT_LINES || (count > DOOR_SYS_SHORT_LINES && count < DOOR_SYS_LINES))
    return {std::nullopt,
            std::string(FILE_NAME) + " has " + std::to_string(count) + " lines, not 52 or 31"};
  // Takes the 1-based line number and does no range check; numbers above 31 may be used only after
  // the short-form return below.
  auto line = [&](std::size_t n) -> const std::string& { return lines[n - 1]; };
  DoorSysInfo d;
  d.short_form = count == DOOR_SYS_SHORT_LINES;
  // Shared by all the number calls, so each value has to be copied out before the next call
  // overwrites it.
  std::uint32_t v = 0;
  // An empty string means success, with the value left in v; otherwise it is the error line to
  // return.
  auto number = [&](std::size_t n, std::uint32_t max, std::string_view what) -> std::string {
    if (!drop_number(line(n), max, v)) return drop_line_error(FILE_NAME, n, what);
    return {};
  };
  auto fail = [](std::string e) { return DoorSysResult{std::nullopt, std::move(e)}; };

  if (!drop_com_port(line(1), d.comm_port))
    return fail(drop_line_error(FILE_NAME, 1, "a port COM0: to COM255:"));
  if (auto e = number(2, 0xFFFFFFFF, "a speed"); !e.empty()) return fail(e);
  d.baud = v;
  // The limit of 255 lets the node fit the single byte door_sys_drop narrows it to.
  if (auto e = number(4, 255, "a node number"); !e.empty()) return fail(e);
  d.node = static_cast<std::uint16_t>(v);
  d.user_name = field_text(line(10), USER_NAME_MAX);
  d.location = field_text(line(11), LOCATION_MAX);
  d.home_phone = field_text(line(12), PHONE_MAX);
  d.data_phone = field_text(line(13), PHONE_MAX);
  if (auto e = number(15, 0xFFFF, "a security level"); !e.empty()) return fail(e);
  d.security = static_cast<std::uint16_t>(v);
  // Counters go through drop_count, which has no error path here, so a bad statistic does not
  // refuse the file as a bad speed or node does.
  d.times_called = drop_count(line(16), COUNT_MAX);
  d.last_date = field_text(line(17), DATE_MAX);
  if (auto e = number(19, 0xFFFF, "minutes left"); !e.empty()) return fail(e);
  d.minutes_left = static_cast<std::uint16_t>(v);
  std::string graphics = upcase_str(trim(line(20)));
  auto g = std::find_if(GRAPHICS_WORDS.begin(), GRAPHICS_WORDS.end(),
                        [&](const GraphicsWord& w) { return w.word == graphics; });
  // An unknown word is refused rather than taken as plain text, since the caller's colour support
  // depends on it.
  if (g == GRAPHICS_WORDS.end()) return fail(drop_line_error(FILE_NAME, 20, "GR, NG, 7E or RIP"));
  d.graphics = g->graphics;
  d.screen_length = static_cast<std::uint16_t>(drop_count(line(21), 0xFFFF));
  d.user_record = drop_count(line(26), COUNT_MAX);
  d.uploads = drop_count(line(28), COUNT_MAX);
  d.downloads = drop_count(line(29), COUNT_MAX);
  if (d.short_form) return {d, {}};
  d.birth_date = field_text(line(32), DATE_MAX);
  d.alias = field_text(line(36), USER_NAME_MAX);
  std::string error_free = upcase_str(trim(line(38)));
  // Only the first letter counts, so "yes" is true, and an empty line is false.
  d.error_free = !error_free.empty() && error_free[0] == 'Y';
  d.last_time = field_text(line(45), TIME_MAX);
  d.upload_kb = drop_count(line(48), COUNT_MAX);
  d.download_kb = drop_count(line(49), COUNT_MAX);
  d.comment = field_text(line(50), COMMENT_MAX);
  d.messages_left = drop_count(line(52), COUNT_MAX);
  return {d, {}};
}

// A field's place in the list is its line number, so adding or dropping an entry shifts every
// later field for whoever reads the file.
std::string write_door_sys(const DoorSysInfo& d) {
  auto n = [](std::uint32_t v) { return std::to_string(v); };
  auto yes_no = [](bool b) { return std::string(b ? "Y" : "N"); };
  std::string graphics;
  for (const GraphicsWord& w : GRAPHICS_WORDS)
    if (w.graphics == d.graphics) graphics = std::string(w.word);
  std::vector<std::string> lines{
      "COM" + n(d.comm_port) + ":",  // 1
      n(d.baud),                     // 2
      "8",                           // 3 data bits
      n(d.node),                     // 4
      n(d.baud),                     // 5 the port's locked speed
      "Y",
      "Y",
      "Y",
      "Y",                      // 6-9 screen, printer, page bell, caller alarm
      d.user_name,              // 10
      d.location,               // 11
      d.home_phone,             // 12
      d.data_phone,             // 13
      "",                       // 14 the password: never handed on
      n(d.security),            // 15
      n(d.times_called),        // 16
      d.last_date,              // 17
      n(d.minutes_left * 60u),  // 18 seconds left
      n(d.minutes_left),        // 19
      graphics,                 // 20
      n(d.screen_length),       // 21
      "Y",                      // 22 expert mode
      "",                       // 23 conferences
      "0",                      // 24 conference left from
      "",                       // 25 expiry date
      n(d.user_record),         // 26
      "Z",                      // 27 protocol
      n(d.uploads),             // 28
      n(d.downloads),           // 29
      "0",                      // 30 kilobytes downloaded today
      "0",                      // 31 daily download limit
  };
  // These 21 entries bring the 31 above to 52. A file read in the short form is written back
  // short.
  if (!d.short_form) {
    std::vector<std::string> rest{
        d.birth_date,          // 32
        "",                    // 33 main folder
        "",                    // 34 general folder
        "",                    // 35 the sysop's name
        d.alias,               // 36
        "",                    // 37 next event
        yes_no(d.error_free),  // 38
        "N",                   // 39 ANSI able but plain chosen
        "Y",                   // 40 record locking
        "7",                   // 41 default colour
        "0",                   // 42 time credits
        "",                    // 43 last new-files scan
        "",                    // 44 time of this call
        d.last_time,           // 45
        "0",                   // 46 files a day
        "0",                   // 47 files today
        n(d.upload_kb),        // 48
        n(d.download_kb),      // 49
        d.comment,             // 50
        "0",                   // 51 doors opened
        n(d.messages_left),    // 52
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
  }
  return drop_join_lines(lines);
}

// Fills the record field by field and encodes it at the end; fields DOOR.SYS has no value for keep
// the record's defaults.
DropFile door_sys_drop(const DoorSysInfo& d) {
  DropFile f;
  ExitInfoRecord& r = f.record;
  r.baud = clamp16(d.baud);
  r.user_name = d.user_name;
  r.location = d.location;
  r.handle = d.alias;
  r.voice_phone = d.home_phone;
  r.data_phone = d.data_phone;
  r.security = d.security;
  r.times_called = d.times_called;
  r.last_date = exitinfo_date(d.last_date);
  // A caller with 0 minutes left is given 1.
  r.minutes_left = d.minutes_left == 0 ? 1 : d.minutes_left;
  // A length of 0 would leave no usable screen, so 24 lines stand in for it.
  r.screen_length = d.screen_length == 0 ? DEFAULT_SCREEN_LENGTH : d.screen_length;
  // DOOR.SYS counts the user file's records from 1, the host's record number from 0.
  r.user_record = static_cast<std::int16_t>(
      std::clamp<std::int64_t>(std::int64_t{d.user_record} - 1, 0, 0x7FFF));
  r.uploads = d.uploads;
  r.downloads = d.downloads;
  r.birth_date = exitinfo_date(d.birth_date);
  r.error_free = d.error_free;
  r.last_time = d.last_time;
  r.upload_kb = d.upload_kb;
  r.download_kb = d.download_kb;
  r.comment = d.comment;
  r.messages_posted = clamp16(d.messages_left);
  r.status_page = 1;
  // RIP callers count as ANSI too, while NG and 7E do not. take_drop_file later reads state.ansi
  // from this attribute.
  bool ansi = d.graphics == DoorSysGraphics::ansi || d.graphics == DoorSysGraphics::rip;
  r.attribute = static_cast<std::uint8_t>((ansi ? ANSI_BIT : 0) | CLEAR_BIT);
  // DOOR.SYS has no word for AVATAR, so state.avatar ends up false for these callers.
  r.attribute2 = 0;
  r.rip_mode = d.graphics == DoorSysGraphics::rip;
  // Has to follow all the assignments to r: a field changed afterwards would be missing from the
  // image.
  r.image = exitinfo_encode(r);
  // COM0: marks a local call; any other port is taken as serial.
  f.link = d.comm_port == 0 ? DropLink::local : DropLink::serial;
  f.comm_port = d.comm_port;
  // A node of 0 becomes 1, so this format always supplies a node, which /N can still override.
  f.node = static_cast<std::uint8_t>(d.node == 0 ? 1 : d.node);
  return f;
}

// The second argument is not used; a parse error is passed on unchanged, with no drop file.
DropFileResult door_sys_drop_file(std::span<const std::uint8_t> bytes, std::string_view) {
  DoorSysResult r = parse_door_sys(bytes);
  if (!r.info) return {std::nullopt, r.error};
  return {door_sys_drop(*r.info), {}};
}

}  // namespace door
