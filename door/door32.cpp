// The DOOR32.SYS reader; see door32.h.
#include "door/door32.h"

#include <algorithm>
#include <vector>

#include "door/door_files.h"
#include "door/drop_text.h"
#include "door/text_utils.h"

namespace door {

namespace {
// Reads the eleven lines of a drop file into a typed record and turns that into the record and
// link the door works with. door32_drop_file chains the two steps: the parser stops at the first
// bad line with a message that names it, and the conversion then narrows the values, relying on
// the ranges the parser has checked. write_door32 goes the other way in the same line order, so
// the two must change together.
constexpr std::size_t DOOR32_LINES = 11;
constexpr std::size_t DOOR32_NAME_MAX = 35;
constexpr std::uint16_t SCREEN_LINES = 24;  // DOOR32.SYS names none

}  // namespace

// Extra lines after the eleventh are ignored, while too few end the parse before any line is
// indexed.
Door32Result parse_door32(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> lines = text_lines(bytes);
  if (lines.size() < DOOR32_LINES)
    return {std::nullopt, "DOOR32.SYS has " + std::to_string(lines.size()) + " lines, not 11"};
  Door32Info d;
  std::uint32_t v = 0;
  // An empty return means success. The value lands in the shared v, so it must be copied out
  // before the next call overwrites it.
  auto number = [&](std::size_t line, std::uint32_t max, const char* what) -> std::string {
    if (!drop_number(lines[line], max, v))
      return "DOOR32.SYS line " + std::to_string(line + 1) + ": " + what + " expected";
    return {};
  };
  if (auto e = number(0, 2, "0, 1 or 2 (local, serial, telnet)"); !e.empty())
    return {std::nullopt, e};
  d.link = static_cast<Door32Link>(v);
  // The limit keeps the number within an int, which a socket becomes later.
  if (auto e = number(1, 0x7FFFFFFF, "a port or socket number"); !e.empty())
    return {std::nullopt, e};
  d.handle = v;
  if (auto e = number(2, 0xFFFFFFFF, "a speed"); !e.empty()) return {std::nullopt, e};
  d.baud = v;
  // A field cut to its length is trimmed again, so that what a host writes back reads the same.
  d.host_software = trim_right(cut(trim(lines[3]), 80));
  if (auto e = number(4, 0x7FFFFFFF, "a user record number"); !e.empty()) return {std::nullopt, e};
  d.user_record = static_cast<std::int32_t>(v);
  d.real_name = trim_right(cut(trim(lines[5]), DOOR32_NAME_MAX));
  d.handle_name = trim_right(cut(trim(lines[6]), DOOR32_NAME_MAX));
  if (auto e = number(7, 0xFFFF, "a security level"); !e.empty()) return {std::nullopt, e};
  d.security = static_cast<std::uint16_t>(v);
  if (auto e = number(8, 0xFFFF, "minutes left"); !e.empty()) return {std::nullopt, e};
  d.minutes_left = static_cast<std::uint16_t>(v);
  if (auto e = number(9, 4, "an emulation 0 to 4"); !e.empty()) return {std::nullopt, e};
  d.emulation = static_cast<Door32Emulation>(v);
  if (auto e = number(10, 255, "a node number"); !e.empty()) return {std::nullopt, e};
  d.node = static_cast<std::uint16_t>(v);
  // Only a serial link is bound to this range, which fits the later cast to a byte: 256 would
  // become 0 there. A telnet descriptor of 0 passes.
  if (d.link == Door32Link::serial && (d.handle < 1 || d.handle > 255))
    return {std::nullopt, "DOOR32.SYS line 2: a COM port from 1 to 255 expected"};
  return {d, {}};
}

// The text fields go out as they stand, so a line break inside one would shift the lines after it.
std::string write_door32(const Door32Info& d) {
  const std::string lines[DOOR32_LINES] = {
      std::to_string(static_cast<int>(d.link)),
      std::to_string(d.handle),
      std::to_string(d.baud),
      d.host_software,
      std::to_string(d.user_record),
      d.real_name,
      d.handle_name,
      std::to_string(d.security),
      std::to_string(d.minutes_left),
      std::to_string(static_cast<int>(d.emulation)),
      std::to_string(d.node),
  };
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

DropFile door32_to_drop_file(const Door32Info& d) {
  DropFile f;
  ExitInfoRecord& r = f.record;
  r.user_name = d.real_name;
  r.handle = d.handle_name;
  r.security = d.security;
  r.minutes_left = d.minutes_left == 0 ? 1 : d.minutes_left;
  // A speed of 115200 becomes 65535; a bare cast would wrap it to 49664.
  r.baud = static_cast<std::uint16_t>(d.baud > 0xFFFF ? 0xFFFF : d.baud);
  // DOOR32.SYS counts the user file's records from 1, the host's record number from 0.
  r.user_record = static_cast<std::int16_t>(std::clamp<std::int32_t>(d.user_record - 1, 0, 0x7FFF));
  r.screen_length = SCREEN_LINES;
  r.status_page = 1;
  // Every emulation above plain text takes ANSI; an AVATAR caller gets AVATAR codes on top.
  bool ansi = d.emulation != Door32Emulation::ascii;
  r.attribute = static_cast<std::uint8_t>((ansi ? EXITINFO_ANSI : 0) | EXITINFO_CLEAR_WANTED);
  r.attribute2 = d.emulation == Door32Emulation::avatar ? EXITINFO_AVATAR : 0;
  r.rip_mode = d.emulation == Door32Emulation::rip;
  // Encoded after the fields above are set; one set later would be missing from the image.
  r.image = exitinfo_encode(r);
  switch (d.link) {
    case Door32Link::local:
      f.link = DropLink::local;
      break;
    case Door32Link::serial:
      f.link = DropLink::serial;
      f.comm_port = static_cast<std::uint8_t>(d.handle);
      break;
    case Door32Link::telnet:
      f.link = DropLink::telnet;
      f.socket = static_cast<int>(d.handle);
      break;
  }
  f.node = static_cast<std::uint8_t>(d.node);
  return f;
}

DropFileResult door32_drop_file(std::span<const std::uint8_t> bytes, std::string_view) {
  Door32Result r = parse_door32(bytes);
  if (!r.info) return {std::nullopt, r.error};
  return {door32_to_drop_file(*r.info), {}};
}

}  // namespace door
