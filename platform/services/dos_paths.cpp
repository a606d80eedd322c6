// DOS names on the host; see dos_paths.h.
#include "platform/services/dos_paths.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t PATH_NOT_FOUND = 3;

// The cast to unsigned char matters because toupper is undefined for negative char values.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The entry of `dir` whose name matches `name` in any case, or `name` itself when none does.
fs::path entry_in(const fs::path& dir, const std::string& name) {
  fs::path exact = dir / name;
  std::error_code ec;
  // An exact match wins over one that differs in case, and a dir that is no directory is not
  // listed.
  if (fs::exists(exact, ec) || !fs::is_directory(dir, ec)) return exact;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (upper(entry.path().filename().string()) == upper(name)) return entry.path();
  return exact;
}

}  // namespace

DosPaths::DosPaths(fs::path root, std::string program_name, std::string program_host)
    : root_(std::move(root)),
      program_name_(upper(program_name)),
      program_host_(std::move(program_host)) {}

bool DosPaths::components(std::string_view name, std::vector<std::string>& parts) const {
  if (name.size() >= 2 && name[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(name[0])) != 'C') return false;
    name.remove_prefix(2);
  }
  bool absolute = !name.empty() && (name[0] == '\\' || name[0] == '/');
  // A name without a leading separator starts from the current directory, even after a drive:
  // "C:A.TXT" in GAMES gives GAMES, A.TXT.
  parts = absolute ? std::vector<std::string>{} : cwd_;
  std::size_t start = 0;
  // An empty part, from a doubled or trailing separator, is skipped below; start ends at size + 1,
  // which stops the loop.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    std::string part(name.substr(start, end - start));
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return true;
}

DosPath DosPaths::resolve(std::string_view dos_name) const {
  DosPath out;
  std::vector<std::string> parts;
  // A name that comes down to the root itself is refused here, though change_dir accepts it.
  if (!components(dos_name, parts) || parts.empty()) {
    out.error = PATH_NOT_FOUND;
    return out;
  }
  // Tested before the disk is searched, so the program's own name wins over an entry of that name
  // in the root folder.
  if (parts.size() == 1 && upper(parts[0]) == program_name_ && !program_host_.empty()) {
    out.host = program_host_;
    out.program = true;
    return out;
  }
  fs::path p = root_;
  std::error_code ec;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    p = entry_in(p, parts[i]);
    // Only the components before the last must be directories. A missing last one is no error, so
    // a new file can get its host path; host is filled in even on error, so check error first.
    if (i + 1 < parts.size() && !fs::is_directory(p, ec)) out.error = PATH_NOT_FOUND;
  }
  out.host = p;
  return out;
}

std::uint16_t DosPaths::change_dir(std::string_view dos_name) {
  std::vector<std::string> parts;
  if (!components(dos_name, parts)) return PATH_NOT_FOUND;
  fs::path p = root_;
  std::vector<std::string> spelled;
  std::error_code ec;
  for (const std::string& part : parts) {
    p = entry_in(p, part);
    if (!fs::is_directory(p, ec)) return PATH_NOT_FOUND;
    // Keeps the host's spelling, so current_host_dir can join the parts without searching again.
    spelled.push_back(p.filename().string());
  }
  // Replaced only once every component has proved to be a directory; a failed change leaves the
  // current directory alone.
  cwd_ = std::move(spelled);
  return 0;
}

// Gives an empty string at the root.
std::string DosPaths::current_dir() const {
  std::string s;
  for (const std::string& part : cwd_) {
    if (!s.empty()) s += '\\';
    s += upper(part);
  }
  return s;
}

fs::path DosPaths::current_host_dir() const {
  fs::path p = root_;
  for (const std::string& part : cwd_) p /= part;
  return p;
}
