// Fixtures for doorstory's picture tests, built in code: PCX files of a chosen body and
// palette, executables closed by the packer's trailer, and a scratch folder to put them in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doorstory/packed_trailer.h"
#include "tests/support/scratch_dir.h"

using Bytes = std::vector<std::uint8_t>;

// 128 header bytes (the reader skips them), the body as given, the marker, the palette.
inline Bytes pcx_file(const Bytes& body, const Bytes& palette) {
  Bytes f(128, 0);
  f[0] = 0x0A;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  f.insert(f.end(), body.begin(), body.end());
  f.push_back(0x0C);
  f.insert(f.end(), palette.begin(), palette.end());
  return f;
}

// A palette whose colour i is (i, 255 - i, 3): bytes that show the 6-bit shift.
inline Bytes ramp_palette() {
  Bytes p;
  for (int i = 0; i < 256; ++i) {
    p.push_back(static_cast<std::uint8_t>(i));
    p.push_back(static_cast<std::uint8_t>(255 - i));
    p.push_back(3);
  }
  return p;
}

// A body of 64000 pixels: row y in colour y, as runs of 63, 63, 63, 63, 63 and 5.
inline Bytes striped_body() {
  Bytes b;
  for (int y = 0; y < 200; ++y) {
    for (int k = 0; k < 5; ++k) b.insert(b.end(), {0xFF, static_cast<std::uint8_t>(y)});
    b.insert(b.end(), {0xC5, static_cast<std::uint8_t>(y)});
  }
  return b;
}

// `program` bytes, then the members, then the trailer over them.
inline Bytes packed_executable(const Bytes& program, const std::vector<Bytes>& members) {
  Bytes f = program;
  doorstory::PackedDirectory d{};
  for (std::size_t n = 0; n < members.size(); ++n) {
    d[n] = static_cast<std::int32_t>(f.size());
    f.insert(f.end(), members[n].begin(), members[n].end());
  }
  for (std::size_t n = members.size(); n < d.size(); ++n)
    d[n] = static_cast<std::int32_t>(f.size());
  auto t = doorstory::encode_trailer(d, static_cast<std::uint8_t>(members.size()));
  f.insert(f.end(), t.begin(), t.end());
  return f;
}

// A scratch folder that test files are put into by name.
class FixtureDir : public ScratchDir {
 public:
  explicit FixtureDir(const std::string& tag) : ScratchDir("doorstory_" + tag) {}
  std::string put(const std::string& name, const Bytes& bytes) const {
    std::ofstream(path() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return (path() / name).string();
  }
};
