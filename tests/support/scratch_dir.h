// A fresh host folder for a test (a DOS current directory, files to read or write), removed
// with everything in it when the test ends. Names carry the process id and a count, so tests
// running in parallel or one after another never share a folder.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag) : path_(unique_path(tag)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static std::filesystem::path unique_path(const std::string& tag) {
    static int count = 0;
    return std::filesystem::temp_directory_path() /
           ("quern_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(count++));
  }
  std::filesystem::path path_;
};
