// Every file of the fuzz corpora through its harness, as CI's replay does with the libFuzzer
// programs: a reproducer kept in a corpus stays fixed in every build. The shared S3M test
// files go through the S3M harness too when they are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness_table.h"

namespace {
const std::filesystem::path CORPORA = QUERN_SOURCE_DIR "/fuzz/corpus";
const std::filesystem::path SHARED_S3M = QUERN_SOURCE_DIR "/../shared/data/s3m";

std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// A harness is printed by its name (CTest's names carry it), not as raw bytes with addresses.
// It lives beside FuzzHarness's namespace, where the test framework looks for it.
void PrintTo(const FuzzHarness& h, std::ostream* out) {
  *out << h.name;
}

namespace {
class CorpusReplay : public ::testing::TestWithParam<FuzzHarness> {};

TEST_P(CorpusReplay, EveryFileRunsThroughItsHarness) {
  const FuzzHarness& h = GetParam();
  auto files = files_in(CORPORA / std::string(h.name));
  EXPECT_FALSE(files.empty()) << "no seeds in fuzz/corpus/" << h.name;
  if (h.name == "s3m_play") {
    for (auto& f : files_in(SHARED_S3M)) {
      if (f.extension() == ".s3m") files.push_back(f);
    }
  }
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    const std::vector<std::uint8_t> data = bytes_of(file);
    EXPECT_EQ(h.run(data), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, CorpusReplay, ::testing::ValuesIn(FUZZ_HARNESS_TABLE),
                         [](const auto& test) { return std::string(test.param.name); });
}  // namespace
