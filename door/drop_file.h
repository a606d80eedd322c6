// A drop file as the door takes it, whatever its format: the caller and the call as the
// door's record (the fields of EXITINFO.BBS), the link to the caller and the node. Each
// format's parse (a row of drop_files.h) turns the file's bytes into this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "door/exitinfo.h"

namespace door {

enum class DropLink : std::uint8_t {
  as_given,  // the file names no link: the command line's /P or /L says
  local,     // the caller sits at this keyboard
  serial,    // a COM port
  telnet,    // an open socket the host hands over
};

struct DropFile {
  ExitInfoRecord record;  // its image encoded from the fields
  DropLink link = DropLink::as_given;
  std::uint8_t comm_port = 0;  // serial: counted from 1
  int socket = -1;             // telnet: the caller's socket descriptor
  std::uint8_t node = 0;       // 0: the file names none (the command line's /N, or 1)
};

// A drop file, or why its bytes are not one (naming the file and the bad line).
struct DropFileResult {
  std::optional<DropFile> file;
  std::string error;
  bool missing = false;  // the file could not be opened (it is not there)
};

}  // namespace door
