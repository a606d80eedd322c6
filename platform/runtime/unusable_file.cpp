// The note of a file the program could not take; see unusable_file.h.
#include "platform/runtime/unusable_file.h"

namespace {
std::optional<UnusableFile> noted;
}  // namespace

void note_unusable_file(UnusableFile file) {
  noted = std::move(file);
}

const std::optional<UnusableFile>& ending_unusable_file() {
  return noted;
}

void clear_unusable_file() {
  noted.reset();
}
