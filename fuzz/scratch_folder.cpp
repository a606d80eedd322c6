// The harnesses' scratch folder: one per process, removed at exit, so parallel fuzzing jobs
// never share a file.
#include <unistd.h>

#include <fstream>
#include <string>

#include "fuzz/harness.h"

namespace {
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    path = std::filesystem::temp_directory_path() / ("quern_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::filesystem::path& fuzz_scratch_folder() {
  static const ScratchFolder folder;
  return folder.path;
}

std::filesystem::path fuzz_write_file(std::string_view name, std::span<const std::uint8_t> data) {
  const std::filesystem::path file = fuzz_scratch_folder() / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return file;
}
