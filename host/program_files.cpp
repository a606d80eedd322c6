// Release files and the host's run-time error lines; see program_files.h.
#include "host/program_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/services/dos_paths.h"

namespace fs = std::filesystem;

namespace {

// The run-time errors a DOS program's library reports, as a person would put them.
struct RunErrorMeaning {
  int code;
  std::string_view meaning;
};
// A code without a row here still gets a line from run_error_line, with the bare number.
constexpr std::array<RunErrorMeaning, 9> RUN_ERRORS = {{
    {2, "a file was not found"},
    {3, "a folder was not found"},
    {4, "too many files were open"},
    {5, "a file could not be opened (access denied)"},
    {100, "a file was shorter than the program expected (read past its end)"},
    {101, "a file could not be written (disk full?)"},
    {103, "a file was used without being opened"},
    {203, "the program ran out of heap memory"},
    {255, "the program was stopped"},
}};

// With both ends given, std::equal also compares the lengths, so a name does not match a longer
// one that starts with it.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

bool dos_dir_has(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  // The exact spelling is tried first, which spares reading the whole folder in the usual case.
  if (fs::is_regular_file(dir / name, ec)) return true;
  // With the error code passed in, a missing or unreadable folder ends the loop and counts as not
  // having the file, where the other overloads would throw.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (same_name(it->path().filename().string(), name) && it->is_regular_file(ec)) return true;
  return false;
}

fs::path default_dos_dir(const std::vector<std::string>& release_files, const fs::path& current,
                         const fs::path& executable) {
  auto all_in = [&](const fs::path& dir) {
    return std::all_of(release_files.begin(), release_files.end(),
                       [&](const std::string& f) { return dos_dir_has(dir, f); });
  };
  // The executable's folder wins only if it holds every file and the current one does not. When
  // both are incomplete the current folder stays, so later messages name the place the person
  // started from.
  if (release_files.empty() || all_in(current) || executable.empty() || !all_in(executable))
    return current;
  return executable;
}

fs::path executable_dir() {
  std::error_code ec;
  // Linux keeps this link to the running binary. A failure gives an empty path, which
  // default_dos_dir takes as having no second folder to try.
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

std::string run_error_line(const std::string& program, int run_error,
                           const std::vector<std::string>& release_files, const fs::path& dos_dir) {
  if (run_error == 0) return {};
  std::error_code ec;
  fs::path shown = fs::absolute(dos_dir, ec).lexically_normal();
  // On failure absolute() returns an empty path, so the folder is shown as it was given.
  if (ec) shown = dos_dir;
  std::string folder = shown.string();
  // Normalising "/games/." leaves "/games/", which is trimmed to "/games"; the size test keeps a
  // lone "/" whole.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Names the first release file that is absent. If all are there, the program missed some other
  // file and the general line from the table is used.
  if (run_error == 2)
    for (const std::string& f : release_files)
      if (!dos_dir_has(dos_dir, f))
        return program + ": " + f + " not found in " + folder +
               " (the DOS current directory; see --dir)";
  for (const RunErrorMeaning& e : RUN_ERRORS)
    if (e.code == run_error)
      return program + ": run-time error " + std::to_string(run_error) + ": " +
             std::string(e.meaning) + " (DOS current directory " + folder + ")";
  return program + ": run-time error " + std::to_string(run_error);
}

// The checks run from the outside in: drive, folder, a file that was found but is unusable, then
// names that were not found. The first that applies gives the line, so a missing folder is not
// reported as a missing file.
std::string unusable_file_line(const std::string& program, const UnusableFile& file,
                               const fs::path& dos_dir) {
  std::error_code ec;
  fs::path root = fs::absolute(dos_dir, ec).lexically_normal();
  if (ec) root = dos_dir;
  std::string dos_folder = file.dos_folder;
  // "C:\" shrinks to "C:" and "\" to nothing; both then stand for the root folder.
  while (!dos_folder.empty() && (dos_folder.back() == '\\' || dos_folder.back() == '/'))
    dos_folder.pop_back();
  fs::path folder = root;
  if (!dos_folder.empty() && dos_folder != "C:" && dos_folder != "c:") {
    DosPath where = DosPaths(root, "", "").resolve(dos_folder);
    // "D:\BBS" is another drive and "c:\BBS" is not. This is decided before the error is looked
    // at, so that a wrong drive is not reported as a missing folder.
    bool other_drive = dos_folder.size() >= 2 && dos_folder[1] == ':' &&
                       std::toupper(static_cast<unsigned char>(dos_folder[0])) != 'C';
    if (other_drive)
      return program + ": no " + file.what + ": " + file.dos_folder +
             " is on a drive the PC does not have (C: is " + root.string() + ", see --dir)";
    if (where.error != 0) {
      // A folder further up is missing: named as the host would spell the path.
      std::string rest =
          dos_folder.size() >= 2 && dos_folder[1] == ':' ? dos_folder.substr(2) : dos_folder;
      // "C:\BBS\NODE1" turns into "/BBS/NODE1". relative_path() then drops the leading slash,
      // because joining an absolute path would replace root instead of extending it.
      std::replace(rest.begin(), rest.end(), '\\', '/');
      where.host = root / fs::path(rest).relative_path();
    }
    folder = where.host;
  }
  std::string shown = folder.lexically_normal().string();
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  if (!fs::is_directory(folder, ec))
    return program + ": no " + file.what + ": the folder " + shown + " does not exist";
  if (!file.problem.empty())
    return program + ": " + file.what + " " + (file.names.empty() ? "" : file.names.front()) +
           " in " + shown + " cannot be used: " + file.problem;
  if (file.names.size() == 1)
    return program + ": " + file.what + " " + file.names.front() + " not found in " + shown;
  std::string names;
  for (const std::string& n : file.names) names += (names.empty() ? "" : ", ") + n;
  return program + ": no " + file.what + " in " + shown + " (looked for " + names + ")";
}
