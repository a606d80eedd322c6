// Where a program's release files are and what the host says when one is missing: the
// programs' own DOS messages stay as DOS printed them, and one host line beside them says
// in the person's terms what went wrong.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/unusable_file.h"

// The folder that becomes the DOS current directory when --dir is not given: the host's
// current one, unless the files are missing there and all present beside the executable
// (a program started from the source tree finds the module the build put beside it).
std::filesystem::path default_dos_dir(const std::vector<std::string>& release_files,
                                      const std::filesystem::path& current,
                                      const std::filesystem::path& executable_dir);
// The folder of the running executable, empty when the host does not say.
std::filesystem::path executable_dir();
// Whether `dir` holds `name`, compared as DOS compares names (without case).
bool dos_dir_has(const std::filesystem::path& dir, const std::string& name);

// The host's line for a program ended by a run-time error: for error 2 the missing release
// file and the folder it was looked for in; otherwise the error's meaning. Empty for none.
std::string run_error_line(const std::string& program, int run_error,
                           const std::vector<std::string>& release_files,
                           const std::filesystem::path& dos_dir);

// The host's line for a file the program was handed and could not take (a door's drop file):
// the file, or the names looked for, and the host folder they were looked for in.
std::string unusable_file_line(const std::string& program, const UnusableFile& file,
                               const std::filesystem::path& dos_dir);
