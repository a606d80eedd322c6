// EXITINFO.BBS as a row of the drop-file table: its parse into the door's record, and the
// file read into and written back from the library's record at state.exitinfo_path (at exit,
// and around a shell's command, which may change it).
#pragma once

#include <cstdint>
#include <span>

#include "door/drop_file.h"

namespace door {

// The record of the file's bytes; a short file leaves the rest zero. Never damaged.
DropFileResult exitinfo_drop_file(std::span<const std::uint8_t> bytes,
                                  std::string_view file_name = "EXITINFO.BBS");
// Reads the file over the record (a short file leaves the rest as it was); ends the program
// with a message when it cannot be opened.
void door_read_exitinfo();
// Writes the record back; ends the program when nothing was read or the file cannot be
// opened.
void door_write_exitinfo();

}  // namespace door
