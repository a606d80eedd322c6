// The fuzz harnesses: one function per reader of outside input, each taking one input whole
// and returning 0. libFuzzer drives them in the separate clang build (scripts/fuzz.sh); the
// normal build replays every file of fuzz/corpus/<name>/ through the same functions as a test.
//
// A new reader gets its harness by adding fuzz/<name>.cpp that defines
//   int fuzz_<name>(std::span<const std::uint8_t> data)
// and a few small seeds in fuzz/corpus/<name>/ (a dictionary in fuzz/dict/<name>.dict where
// the format has keywords). The build finds harnesses by their file names; a reader in a
// library the harnesses do not link yet (the door library for EXITINFO.BBS, DOOR32.SYS, ...)
// is added to harness_libraries in fuzz/CMakeLists.txt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

using FuzzHarnessFunction = int (*)(std::span<const std::uint8_t> data);
struct FuzzHarness {
  std::string_view name;  // also its corpus folder, fuzz/corpus/<name>/
  FuzzHarnessFunction run;
};

// A folder of this process's own for harnesses that hand their input to a reader as a file.
const std::filesystem::path& fuzz_scratch_folder();
// Writes the input to `name` in the scratch folder; returns the file's path.
std::filesystem::path fuzz_write_file(std::string_view name, std::span<const std::uint8_t> data);
