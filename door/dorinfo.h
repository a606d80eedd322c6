// DORINFOn.DEF, the drop file of the QuickBBS family of hosts (and RBBS before them): twelve
// lines, one field each, naming the COM port, the caller and the call; the node is the digit
// in the file's name (DORINFO1.DEF for node 1). The host reads nothing back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "door/drop_file.h"
#include "door/exitinfo.h"

namespace door {

constexpr std::size_t DORINFO_LINES = 12;

// Line 10 as the QuickBBS family writes it. (RBBS wrote 2 for ANSI; it reads as AVATAR here.)
enum class DorinfoGraphics : std::uint8_t { plain = 0, ansi = 1, avatar = 2 };

struct DorinfoInfo {
  std::string bbs_name;
  std::string sysop_first, sysop_last;
  std::uint8_t comm_port = 0;  // COM1 is 1; COM0 a local call
  std::uint32_t baud = 0;
  std::string first_name, last_name;
  std::string location;
  DorinfoGraphics graphics = DorinfoGraphics::plain;
  std::uint16_t security = 0;
  std::uint16_t minutes_left = 0;
  std::uint8_t node = 1;  // from the file's name, not its lines

  bool operator==(const DorinfoInfo&) const = default;
};

struct DorinfoResult {
  std::optional<DorinfoInfo> info;
  std::string error;
};
// The file's lines as a record, or an error that names the file and the bad line; the node
// comes from file_name (any name without a node digit gives node 1).
DorinfoResult parse_dorinfo(std::span<const std::uint8_t> bytes,
                            std::string_view file_name = "DORINFO1.DEF");
// The file a host would write for the record (its node goes into the file's name).
std::string write_dorinfo(const DorinfoInfo& info);
// The caller as the door takes it: the record as the host would have filled EXITINFO.BBS, the
// COM port (port 0 a local call) and the node of the file's name.
DropFile dorinfo_drop(const DorinfoInfo& info);
// The drop-file table's parse for DORINFOn.DEF, the node from the name it was found by.
DropFileResult dorinfo_drop_file(std::span<const std::uint8_t> bytes,
                                 std::string_view file_name = "DORINFO1.DEF");

// "DORINFO3.DEF" (a path may lead it, any case): 3; 0 when the name is not DORINFOn.DEF.
std::uint8_t dorinfo_node(std::string_view file_name);
// The file's name for a node 1 to 9; empty for other nodes, whose file /D names itself.
std::string dorinfo_file_name(std::uint8_t node);

}  // namespace door
