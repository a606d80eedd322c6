// DOS names on the host: drive C: is the --dir folder, names are case-blind (an existing
// entry of any case is the file; a new one takes the program's spelling), "\" and "/" both
// separate, and ".." stops at the root, so no name a program (or its caller) gives can leave
// the folder. One name is special: the running program's own, in the root, which reaches the
// host executable so data appended to it can be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct DosPath {
  std::filesystem::path host;
  bool program = false;     // the running program's own file
  std::uint16_t error = 0;  // DOS error: 3 for a path that leads nowhere or another drive
};

class DosPaths {
 public:
  DosPaths(std::filesystem::path root, std::string program_name, std::string program_host);

  DosPath resolve(std::string_view dos_name) const;
  // Function 3Bh; 0 or the DOS error.
  std::uint16_t change_dir(std::string_view dos_name);
  // The current directory as function 47h gives it: upper case, no drive, no leading "\".
  std::string current_dir() const;
  // The program's full DOS name, as the environment's tail names it ("C:\DOORSTOR.EXE").
  std::string program_path() const { return "C:\\" + program_name_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path current_host_dir() const;

 private:
  // The components of a name from the root, or false for another drive.
  bool components(std::string_view dos_name, std::vector<std::string>& parts) const;
  std::filesystem::path root_;
  std::string program_name_;
  std::string program_host_;
  std::vector<std::string> cwd_;  // host spellings of the current directory's components
};
