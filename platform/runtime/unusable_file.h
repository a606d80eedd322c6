// A file the program was handed and could not take (a door's drop file), noted for the host:
// the program ends with its own DOS message, and the host adds one line in its own terms,
// naming the file and the host folder it was looked for in.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct UnusableFile {
  std::string what;                // what the file is to the program ("drop file")
  std::string dos_folder;          // as the program named it; empty for the current directory
  std::vector<std::string> names;  // the names looked for there, in the order tried
  std::string problem;             // what is wrong with the file; empty when none was there
};

void note_unusable_file(UnusableFile file);
// The file noted since the run time started, if any.
const std::optional<UnusableFile>& ending_unusable_file();
void clear_unusable_file();
