// The drop-file table; see drop_files.h. Adding a format is one row here, with its parse
// (and its write-back, if the host reads the file back) in the format's own unit.
#include "door/drop_files.h"

#include <vector>

#include "door/door32.h"
#include "door/door_files.h"
#include "door/door_sys.h"
#include "door/dorinfo.h"
#include "door/exitinfo_file.h"
#include "door/text_utils.h"
#include "platform/runtime/dos_calls.h"

namespace door {

namespace {
constexpr std::size_t DOOR32_MAX = 4096;
constexpr char SMALL_SQUARE = static_cast<char>(254);

constexpr std::size_t TEXT_DROP_MAX = 16384;  // DOOR.SYS: 52 lines of up to 255 characters

constexpr std::array<DropFormat, 4> DROP_FORMATS{{
    {DropKind::exitinfo_bbs, "EXITINFO.BBS", EXITINFO_SIZE, exitinfo_drop_file, door_write_exitinfo,
     door_read_exitinfo},
    {DropKind::door32_sys, "DOOR32.SYS", DOOR32_MAX, door32_drop_file, nullptr, nullptr},
    {DropKind::door_sys, "DOOR.SYS", TEXT_DROP_MAX, door_sys_drop_file, nullptr, nullptr},
    {DropKind::dorinfo_def, "DORINFO#.DEF", TEXT_DROP_MAX, dorinfo_drop_file, nullptr, nullptr},
}};

DropKind current_kind = DropKind::exitinfo_bbs;

std::string_view last_component(std::string_view path) {
  std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool drop_name_matches(std::string_view pattern, std::string_view name) {
  std::size_t n = 0;
  for (char p : pattern) {
    if (p == '#') {
      std::size_t digits = n;
      while (digits < name.size() && is_digit(name[digits])) ++digits;
      if (digits == n) return false;
      n = digits;
      continue;
    }
    if (n >= name.size() || upcase_char(name[n]) != upcase_char(p)) return false;
    ++n;
  }
  return n == name.size();
}

namespace {
bool ends_as_a_row_does(std::string_view name) {
  for (const DropFormat& f : DROP_FORMATS) {
    std::string_view ext = f.file_name.substr(f.file_name.rfind('.'));
    if (name.size() >= ext.size() && upcase_str(name.substr(name.size() - ext.size())) == ext)
      return true;
  }
  return false;
}

bool file_exists(const std::string& name) {
  std::uint16_t h = 0;
  if (dos_open(name, OPEN_READ_DENY_WRITE & 0x0F, h) != 0) return false;
  (void)dos_close(h);  // only looked for it
  return true;
}
}  // namespace

std::span<const DropFormat> drop_formats() {
  return DROP_FORMATS;
}

const DropFormat& drop_format(DropKind kind) {
  for (const DropFormat& f : DROP_FORMATS)
    if (f.kind == kind) return f;
  return DROP_FORMATS[0];
}

const DropFormat* drop_format_named(std::string_view file_name) {
  for (const DropFormat& f : DROP_FORMATS)
    if (drop_name_matches(f.file_name, file_name)) return &f;
  return nullptr;
}

std::string drop_file_name(const DropFormat& format, std::uint8_t node) {
  std::string name(format.file_name);
  if (std::size_t at = name.find('#'); at != std::string::npos)
    name.replace(at, 1, num_to_str(node));
  return name;
}

DropFileChoice choose_drop_file(std::string_view given, std::uint8_t node) {
  std::string_view name = last_component(given);
  std::string folder(given.substr(0, given.size() - name.size()));
  if (const DropFormat* f = drop_format_named(name))
    return {f, std::string(given), folder, {std::string(name)}};
  // The host's own name for a file of the first kind may be another.
  if (ends_as_a_row_does(name))
    return {&DROP_FORMATS[0], std::string(given), folder, {std::string(name)}};
  folder = add_backslash(given);
  std::vector<std::string> names;
  for (const DropFormat& f : DROP_FORMATS) names.push_back(drop_file_name(f, node));
  for (std::size_t i = 0; i < DROP_FORMATS.size(); ++i)
    if (file_exists(folder + names[i])) return {&DROP_FORMATS[i], folder + names[i], folder, names};
  return {&DROP_FORMATS[0], folder + names[0], folder, names};
}

DropFileResult load_drop_file(const DropFormat& format, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (read_file(path, OPEN_READ_DENY_WRITE, format.max_bytes, bytes) != 0) {
    // The format's own name, as the host's documents give it; a node's file by its number.
    std::string shown = format.file_name.find('#') == std::string_view::npos
                            ? std::string(format.file_name)
                            : upcase_str(last_component(path));
    return {std::nullopt, std::string(1, SMALL_SQUARE) + " Error opening " + shown + "! (READ)",
            true};
  }
  DropFileResult r = format.parse(bytes, last_component(path));
  // A damaged drop file ends the door as a missing one does: with its reason.
  if (!r.file) r.error = std::string(1, SMALL_SQUARE) + " " + r.error;
  return r;
}

DropKind drop_kind() {
  return current_kind;
}

void set_drop_kind(DropKind kind) {
  current_kind = kind;
}

}  // namespace door
