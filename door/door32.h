// DOOR32.SYS, the drop file today's BBS hosts write: eleven lines naming the link (local,
// serial port or an open telnet socket), the caller and the call. The door reads it and never
// writes it back (a row of the drop-file table with no write-back); a host's side of the
// file, for tools and tests, is write_door32.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "door/drop_file.h"

namespace door {

enum class Door32Link : std::uint8_t { local = 0, serial = 1, telnet = 2 };
enum class Door32Emulation : std::uint8_t { ascii = 0, ansi = 1, avatar = 2, rip = 3, maxgfx = 4 };

struct Door32Info {
  Door32Link link = Door32Link::local;
  std::uint32_t handle = 0;  // COM port number, or the socket's descriptor
  std::uint32_t baud = 0;
  std::string host_software;
  std::int32_t user_record = 0;  // counted from 1
  std::string real_name, handle_name;
  std::uint16_t security = 0;
  std::uint16_t minutes_left = 0;
  Door32Emulation emulation = Door32Emulation::ascii;
  std::uint16_t node = 1;

  bool operator==(const Door32Info&) const = default;
};

// The file's lines as a record, or an error that names the bad line.
struct Door32Result {
  std::optional<Door32Info> info;
  std::string error;
};
Door32Result parse_door32(std::span<const std::uint8_t> bytes);
// The eleven lines a host would write for the record, each ended by CR LF.
std::string write_door32(const Door32Info& info);
// The record a host that writes EXITINFO.BBS would have given for the same call, with the
// file's link and node: the table's parse for DOOR32.SYS.
DropFile door32_to_drop_file(const Door32Info& info);
DropFileResult door32_drop_file(std::span<const std::uint8_t> bytes,
                                std::string_view file_name = "DOOR32.SYS");

}  // namespace door
