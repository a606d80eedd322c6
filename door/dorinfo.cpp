// The DORINFOn.DEF codec; see dorinfo.h. Lines counted from 1.
#include "door/dorinfo.h"

#include <algorithm>
#include <vector>

#include "door/door_files.h"
#include "door/drop_text.h"
#include "door/text_utils.h"

namespace door {

namespace {
// Turns the lines of a DORINFOn.DEF file into a DorinfoInfo, writes such a record back as text,
// and converts it to the DropFile the door works with. dorinfo_drop_file chains parse_dorinfo and
// dorinfo_drop and passes on the error if a line was refused. The node travels only in the file's
// name, so text from write_dorinfo loses it unless the file is named to match. The functions share
// no state.
constexpr std::size_t USER_NAME_MAX = 35, LOCATION_MAX = 25, BBS_NAME_MAX = 80;
// CLEAR_BIT and AVATAR_BIT have the same value but go into different bytes, attribute and
// attribute2.
constexpr std::uint8_t ANSI_BIT = 0x08, CLEAR_BIT = 0x02, AVATAR_BIT = 0x02;
constexpr std::uint16_t DEFAULT_SCREEN_LENGTH = 24;
constexpr std::string_view NAME_HEAD = "DORINFO", NAME_TAIL = ".DEF";

// Trimmed again after the cut, which may leave a blank at the end: "John Smith" cut to 5 is "John
// " and becomes "John".
std::string field_text(const std::string& line, std::size_t max) {
  return trim(cut(trim(line), max));
}

std::string base_name(std::string_view path) {
  // The colon counts as a separator too, so "C:DORINFO1.DEF" loses its drive.
  std::size_t slash = path.find_last_of("\\/:");
  return upcase_str(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
}  // namespace

std::uint8_t dorinfo_node(std::string_view file_name) {
  std::string b = base_name(file_name);
  // The exact length, 7 + 1 + 4, comes first: it refuses "DORINFO10.DEF" and guarantees that the
  // digit's position exists. "DORINFO0.DEF" gets past here and fails the digit range below.
  if (b.size() != NAME_HEAD.size() + 1 + NAME_TAIL.size() || !b.starts_with(NAME_HEAD) ||
      !b.ends_with(NAME_TAIL))
    return 0;
  char digit = b[NAME_HEAD.size()];
  return digit >= '1' && digit <= '9' ? static_cast<std::uint8_t>(digit - '0') : 0;
}

std::string dorinfo_file_name(std::uint8_t node) {
  if (node < 1 || node > 9) return {};
  return std::string(NAME_HEAD) + static_cast<char>('0' + node) + std::string(NAME_TAIL);
}

DorinfoResult parse_dorinfo(std::span<const std::uint8_t> bytes, std::string_view file_name) {
  std::string name = base_name(file_name);
  std::vector<std::string> lines = text_lines(bytes);
  // This test is what keeps line(n) within the vector, since the lambda does no check of its own.
  if (lines.size() < DORINFO_LINES)
    return {std::nullopt, name + " has " + std::to_string(lines.size()) + " lines, not 12 or more"};
  auto line = [&](std::size_t n) -> const std::string& { return lines[n - 1]; };
  auto fail = [&](std::size_t n, std::string_view what) {
    return DorinfoResult{std::nullopt, drop_line_error(name, n, what)};
  };
  DorinfoInfo d;
  std::uint8_t node = dorinfo_node(file_name);
  d.node = node == 0 ? 1 : node;
  d.bbs_name = field_text(line(1), BBS_NAME_MAX);
  d.sysop_first = field_text(line(2), USER_NAME_MAX);
  d.sysop_last = field_text(line(3), USER_NAME_MAX);
  if (!drop_com_port(line(4), d.comm_port)) return fail(4, "a port COM0 to COM255");
  // "2400 BAUD,N,8,1": the speed is the first word.
  std::string speed = trim(line(5));
  // Without a blank or comma the whole line is taken, so a bare "19200" passes as well.
  speed = speed.substr(0, speed.find_first_of(" ,"));
  if (!drop_number(speed, 0xFFFFFFFF, d.baud)) return fail(5, "a speed (\"2400 BAUD,N,8,1\")");
  d.first_name = field_text(line(7), USER_NAME_MAX);
  d.last_name = field_text(line(8), USER_NAME_MAX);
  d.location = field_text(line(9), LOCATION_MAX);
  std::uint32_t v = 0;
  // The limit of 2 keeps the cast below within the enum's three values.
  if (!drop_number(line(10), 2, v)) return fail(10, "0, 1 or 2 (plain, ANSI, AVATAR)");
  d.graphics = static_cast<DorinfoGraphics>(v);
  if (!drop_number(line(11), 0xFFFF, v)) return fail(11, "a security level");
  d.security = static_cast<std::uint16_t>(v);
  if (!drop_number(line(12), 0xFFFF, v)) return fail(12, "minutes left");
  d.minutes_left = static_cast<std::uint16_t>(v);
  return {d, {}};
}

std::string write_dorinfo(const DorinfoInfo& d) {
  // An entry's place in this list is its line number, so it must match the numbers parse_dorinfo
  // reads.
  return drop_join_lines({
      d.bbs_name, d.sysop_first, d.sysop_last, "COM" + std::to_string(d.comm_port),
      std::to_string(d.baud) + " BAUD,N,8,1",
      "0",  // line 6: no network
      d.first_name, d.last_name, d.location, std::to_string(static_cast<int>(d.graphics)),
      std::to_string(d.security), std::to_string(d.minutes_left),
      "-1",  // line 13, which some hosts add and no door needs
  });
}

DropFile dorinfo_drop(const DorinfoInfo& d) {
  DropFile f;
  ExitInfoRecord& r = f.record;
  // The record's speed has 16 bits: 115200 is held at 65535, where a plain cast would give 49664.
  r.baud = static_cast<std::uint16_t>(std::min<std::uint32_t>(d.baud, 0xFFFF));
  r.user_name =
      cut(d.last_name.empty() ? d.first_name : d.first_name + " " + d.last_name, USER_NAME_MAX);
  r.location = d.location;
  r.security = d.security;
  // A file that says 0 still gives the caller one minute.
  r.minutes_left = d.minutes_left == 0 ? 1 : d.minutes_left;
  r.screen_length = DEFAULT_SCREEN_LENGTH;
  r.status_page = 1;
  // An AVATAR caller takes ANSI as well, as with DOOR32.SYS.
  bool ansi = d.graphics != DorinfoGraphics::plain;
  // A plain caller gets 0x02 here, an ANSI or AVATAR caller 0x0A; AVATAR also sets its bit in
  // attribute2.
  r.attribute = static_cast<std::uint8_t>((ansi ? ANSI_BIT : 0) | CLEAR_BIT);
  r.attribute2 = d.graphics == DorinfoGraphics::avatar ? AVATAR_BIT : 0;
  // Encoded last, since it is built from the record: a field set after this would be missing from
  // the image.
  r.image = exitinfo_encode(r);
  f.link = d.comm_port == 0 ? DropLink::local : DropLink::serial;
  f.comm_port = d.comm_port;
  f.node = d.node;
  return f;
}

DropFileResult dorinfo_drop_file(std::span<const std::uint8_t> bytes, std::string_view file_name) {
  DorinfoResult r = parse_dorinfo(bytes, file_name);
  if (!r.info) return {std::nullopt, r.error};
  return {dorinfo_drop(*r.info), {}};
}

}  // namespace door
