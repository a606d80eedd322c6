// The packer tool's check of a whole packed file: the trailer's member count and directory
// against the file it closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorstory/packed_trailer.h"

using namespace doorstory;

namespace {
// 64 bytes of program, one 100-byte member, then the trailer for `directory` and `count`.
std::vector<std::uint8_t> packed(const PackedDirectory& directory, std::uint8_t count) {
  // 64 + 100 = 164, so the trailer starts at offset 164 and directory(64, 164) describes the
  // member exactly.
  std::vector<std::uint8_t> file(164, 0x90);
  const auto t = encode_trailer(directory, count);
  file.insert(file.end(), t.begin(), t.end());
  return file;
}
// Entry 0 is where the member starts and entry 1 where it ends; the remaining places repeat the
// end.
PackedDirectory directory(std::int32_t first, std::int32_t second) {
  PackedDirectory d{};
  d.fill(second);
  d[0] = first;
  d[1] = second;
  return d;
}
}  // namespace

// The limits are tried closely: with the data ending at 164, an end of 165 is already one byte
// inside the trailer. A member's end is the entry after its start, so 25 entries have no end for a
// 25th member.
TEST(PackedFile, TheDirectoryMustLieInOrderInsideTheData) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::string why;  // empty: accepted
  } cases[] = {
      {"one member", packed(directory(64, 164), 1), ""},
      {"no signature", std::vector<std::uint8_t>(300, 0), "carries no packed files"},
      {"shorter than a trailer", std::vector<std::uint8_t>(10, 0), "carries no packed files"},
      {"no members", packed(directory(64, 164), 0), "claims 0 members"},
      {"more members than places", packed(directory(64, 164), 25), "claims 25 members"},
      {"a member ending before it starts", packed(directory(100, 64), 1), "entry 1 (64)"},
      {"a member running into the trailer", packed(directory(64, 165), 1), "entry 1 (165)"},
      {"a negative start", packed(directory(-1, 164), 1), "entry 0 (-1)"},
  };
  for (const Case& c : cases) {
    std::string why;
    const auto trailer = read_packed_file(c.file, "PACKED", why);
    if (c.why.empty()) {
      ASSERT_TRUE(trailer.has_value()) << c.what << ": " << why;
      EXPECT_EQ(trailer->member_count, 1) << c.what;
    } else {
      EXPECT_FALSE(trailer.has_value()) << c.what;
      // The reason has to contain the expected words; the next check searches at position 0 alone,
      // so the reason must also begin with the name passed in.
      EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
      EXPECT_EQ(why.rfind("PACKED", 0), 0u) << c.what << ": " << why;
    }
  }
}
