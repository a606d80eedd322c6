// DOOR.SYS, the drop file of many BBS hosts: one field a line, 52 lines (an older form stops
// after line 31), naming the COM port, the caller and the call. The host reads nothing back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "door/drop_file.h"
#include "door/exitinfo.h"

namespace door {

constexpr std::size_t DOOR_SYS_LINES = 52;
constexpr std::size_t DOOR_SYS_SHORT_LINES = 31;

// Line 20: GR is ANSI, NG plain text, 7E plain text for a 7-bit even-parity caller, RIP is RIP
// graphics (over ANSI). The form has no word for AVATAR.
enum class DoorSysGraphics : std::uint8_t { plain, ansi, seven_bit, rip };

// The fields the door takes; the line each comes from is in door_sys.cpp's table.
struct DoorSysInfo {
  std::uint8_t comm_port = 0;  // COM1: is 1; COM0: a local call
  std::uint32_t baud = 0;
  std::uint16_t node = 1;
  std::string user_name, location;
  std::string home_phone, data_phone;
  std::uint16_t security = 0;
  std::uint32_t times_called = 0;
  std::string last_date;  // MM/DD/YY
  std::uint16_t minutes_left = 0;
  DoorSysGraphics graphics = DoorSysGraphics::plain;
  std::uint16_t screen_length = 0;
  std::uint32_t user_record = 0;  // counted from 1
  std::uint32_t uploads = 0, downloads = 0;
  std::string birth_date;  // MM/DD/YY
  std::string alias;
  bool error_free = false;
  std::string last_time;  // HH:MM
  std::uint32_t upload_kb = 0, download_kb = 0;
  std::string comment;
  std::uint32_t messages_left = 0;
  bool short_form = false;  // the file stopped after line 31: lines 32 on were not there

  bool operator==(const DoorSysInfo&) const = default;
};

// The file's lines as a record, or an error that names the bad line.
struct DoorSysResult {
  std::optional<DoorSysInfo> info;
  std::string error;
};
DoorSysResult parse_door_sys(std::span<const std::uint8_t> bytes);
// The file a host would write for the record (52 lines, or 31 for the short form).
std::string write_door_sys(const DoorSysInfo& info);
// The caller as the door takes it: the record as the host would have filled EXITINFO.BBS, the
// COM port (port 0 a local call) and the node.
DropFile door_sys_drop(const DoorSysInfo& info);
// The drop-file table's parse for DOOR.SYS.
DropFileResult door_sys_drop_file(std::span<const std::uint8_t> bytes,
                                  std::string_view file_name = "DOOR.SYS");

}  // namespace door
