// The drop files the door takes from its host, as one table: one row per format with the
// file's name, its parse from bytes into the door's record, link and node (drop_file.h), and
// its write-back (or none). The start routine finds the row by the file's name; the exit
// handler and the shell ask the row of the file that came what to hand back.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/drop_file.h"

namespace door {

enum class DropKind : std::uint8_t { exitinfo_bbs, door32_sys, door_sys, dorinfo_def };

// The bytes of the file and its name as found (DORINFO3.DEF's name gives its node).
using DropParse = DropFileResult (*)(std::span<const std::uint8_t> bytes,
                                     std::string_view file_name);
using DropFileStep = void (*)();

struct DropFormat {
  DropKind kind;
  std::string_view file_name;  // as the host names it; '#' stands for the node number
  std::size_t max_bytes;       // how much of the file is read
  DropParse parse;
  // At exit and before a shell's command; none: the host reads nothing back.
  DropFileStep write_back;
  // After a shell's command, which may have changed the file; none: the record stays.
  DropFileStep read_back;
};

// In the order a drop folder is searched: the first whose file is there is taken.
std::span<const DropFormat> drop_formats();
const DropFormat& drop_format(DropKind kind);
// The row whose name a file's name is (any case, '#' as digits); null for none.
const DropFormat* drop_format_named(std::string_view file_name);
std::string drop_file_name(const DropFormat& format, std::uint8_t node);
// A row's file name against a file's: any case, '#' taking one or more digits.
bool drop_name_matches(std::string_view pattern, std::string_view name);

// Where a start finds its drop file: /D's path as the file itself (a row's name, or a name
// ending as one does) or as its folder, searched in the table's order (with none there, the
// first row's file, whose absence is then reported).
struct DropFileChoice {
  const DropFormat* format;
  std::string path;
  std::string folder;                   // with its trailing backslash, or empty
  std::vector<std::string> looked_for;  // the names tried in the folder, in order
};
DropFileChoice choose_drop_file(std::string_view given, std::uint8_t node);
// The file read and parsed by its row; the error names the file when it cannot be opened.
DropFileResult load_drop_file(const DropFormat& format, const std::string& path);

// The drop file of this call: its row, for the write-back.
DropKind drop_kind();
void set_drop_kind(DropKind kind);

}  // namespace door
