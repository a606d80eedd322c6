// The DOOR32.SYS reader; see door32.h.
#include "door/door32.h"

#include <vector>

#include "door/door_files.h"
#include "door/text_utils.h"

namespace door {

namespace {
constexpr std::size_t DOOR32_LINES = 11;
constexpr std::size_t DOOR32_NAME_MAX = 35;

bool whole_number(const std::string& text, std::uint32_t max, std::uint32_t& out) {
  std::string t = trim(text);
  if (t.empty() || t.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > max) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}
}  // namespace

Door32Result parse_door32(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> lines = text_lines(bytes);
  if (lines.size() < DOOR32_LINES)
    return {std::nullopt, "DOOR32.SYS has " + std::to_string(lines.size()) + " lines, not 11"};
  Door32Info d;
  std::uint32_t v = 0;
  auto number = [&](std::size_t line, std::uint32_t max, const char* what) -> std::string {
    if (!whole_number(lines[line], max, v))
      return "DOOR32.SYS line " + std::to_string(line + 1) + ": " + what + " expected";
    return {};
  };
  if (auto e = number(0, 2, "0, 1 or 2 (local, serial, telnet)"); !e.empty())
    return {std::nullopt, e};
  d.link = static_cast<Door32Link>(v);
  if (auto e = number(1, 0x7FFFFFFF, "a port or socket number"); !e.empty())
    return {std::nullopt, e};
  d.handle = v;
  if (auto e = number(2, 0xFFFFFFFF, "a speed"); !e.empty()) return {std::nullopt, e};
  d.baud = v;
  d.host_software = cut(trim(lines[3]), 80);
  if (auto e = number(4, 0x7FFFFFFF, "a user record number"); !e.empty()) return {std::nullopt, e};
  d.user_record = static_cast<std::int32_t>(v);
  d.real_name = cut(trim(lines[5]), DOOR32_NAME_MAX);
  d.handle_name = cut(trim(lines[6]), DOOR32_NAME_MAX);
  if (auto e = number(7, 0xFFFF, "a security level"); !e.empty()) return {std::nullopt, e};
  d.security = static_cast<std::uint16_t>(v);
  if (auto e = number(8, 0xFFFF, "minutes left"); !e.empty()) return {std::nullopt, e};
  d.minutes_left = static_cast<std::uint16_t>(v);
  if (auto e = number(9, 4, "an emulation 0 to 4"); !e.empty()) return {std::nullopt, e};
  d.emulation = static_cast<Door32Emulation>(v);
  if (auto e = number(10, 255, "a node number"); !e.empty()) return {std::nullopt, e};
  d.node = static_cast<std::uint16_t>(v);
  if (d.link == Door32Link::serial && (d.handle < 1 || d.handle > 255))
    return {std::nullopt, "DOOR32.SYS line 2: a COM port from 1 to 255 expected"};
  return {d, {}};
}

}  // namespace door
