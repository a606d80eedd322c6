// Damaged host files: every reader of the door library cut at every length and with bytes
// flipped at random must give its answer or its error, never crash, hang or write elsewhere.
#include <gtest/gtest.h>

#include <random>

#include "door/display_file.h"
#include "door/door32.h"
#include "door/door_files.h"
#include "door/door_init.h"
#include "door/door_start.h"
#include "door/door_state.h"
#include "door/exitinfo.h"
#include "door/lang.h"
#include "door/node_files.h"
#include "door_mode.h"
#include "tests/support/door_rig.h"

using namespace door;

namespace {
std::vector<std::uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

// The file, every prefix of it, and copies with a few bytes changed at random.
std::vector<std::vector<std::uint8_t>> damaged(const std::vector<std::uint8_t>& good, unsigned seed,
                                               int flips = 200) {
  std::vector<std::vector<std::uint8_t>> out;
  // Below 600 bytes the step is 1, so every length from the empty file to the whole one is tried.
  // Longer files are cut in steps of a 300th of their size, which keeps the list near 300 cuts:
  // 2000 bytes go in steps of 6.
  for (std::size_t n = 0; n <= good.size(); n += std::max<std::size_t>(1, good.size() / 300))
    out.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
  // The same seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 r(seed);
  for (int i = 0; i < flips && !good.empty(); ++i) {
    auto copy = good;
    // One to five bytes are overwritten. Two hits may fall on the same place or write the value
    // already there, so a copy can still be valid and the tests must not expect each one to be
    // refused.
    for (int k = 0; k < 1 + i % 5; ++k) copy[r() % copy.size()] = static_cast<std::uint8_t>(r());
    out.push_back(copy);
  }
  for (int i = 0; i < 20; ++i) {
    std::vector<std::uint8_t> noise(r() % 3000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(r());
    out.push_back(noise);
  }
  return out;
}

const std::string DOOR32 =
    "2\r\n7\r\n115200\r\nquern host 1.0\r\n12\r\nJane Doe\r\njd\r\n100\r\n45\r\n1\r\n3\r\n";
}  // namespace

TEST(DamagedFiles, Door32SysReadsOrNamesTheBadLine) {
  Door32Result good = parse_door32(bytes_of(DOOR32));
  ASSERT_TRUE(good.info) << good.error;
  EXPECT_EQ(good.info->link, Door32Link::telnet);
  EXPECT_EQ(good.info->handle, 7u);
  EXPECT_EQ(good.info->real_name, "Jane Doe");
  EXPECT_EQ(good.info->minutes_left, 45);
  EXPECT_EQ(good.info->node, 3);
  // Some damage must be refused, or the check that an error has a text would never have run.
  int errors = 0;
  for (const auto& b : damaged(bytes_of(DOOR32), 1)) {
    Door32Result r = parse_door32(b);
    if (!r.info) {
      ++errors;
      EXPECT_FALSE(r.error.empty());
    }
  }
  EXPECT_GT(errors, 0);
}

TEST(DamagedFiles, ExitInfoOfAnyLengthReadsAndWritesBackWhole) {
  auto good = exitinfo_bytes([](auto& b) {
    put_pstring_at(b, 241, "Jane Doe");
    put_u16_at(b, 1293, 30);
  });
  for (const auto& b : damaged(good, 2, 100)) {
    ExitInfoRecord r;
    exitinfo_decode(b, r);
    // A damaged length byte can claim up to 255 characters, so the decoder has to hold the strings
    // to their field sizes.
    EXPECT_LE(r.user_name.size(), 35u);
    EXPECT_LE(r.comment.size(), 80u);
    auto back = exitinfo_encode(r);
    // Files come both shorter and longer than the record, so only the part they share is compared.
    // That part must come back byte for byte, including a length the decoder had to cut down.
    std::size_t n = std::min(b.size(), EXITINFO_SIZE);
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n), back.begin()));
  }
}

TEST(DamagedFiles, LanguageFilesWithOffsetsPastTheEnd) {
  std::vector<std::uint8_t> good(2 + 2 * 4, 0);
  std::vector<std::string> texts{"One", "Two", "Three", "Four"};
  for (std::size_t n = 0; n < texts.size(); ++n) {
    // Each table entry gets the offset at which its text is about to be added, so it must be
    // written before the bytes are pushed. The table ends at byte 10, and the entries become 10,
    // 14, 18 and 24, each text taking one zero byte and its letters.
    put_u16_at(good, 2 + 2 * n, static_cast<std::uint16_t>(good.size()));
    good.push_back(0);
    good.insert(good.end(), texts[n].begin(), texts[n].end());
  }
  for (const auto& b : damaged(good, 3)) {
    lang.bytes = b;
    lang.count = lang_count_of(b);
    for (std::uint16_t n = 0; n <= 6; ++n) EXPECT_LE(lang_text(n).size(), 255u);
    lang.count = 0xFFFF;  // a count no file can back
    // The count no longer stops these numbers, so the limits must come from the bytes: the entry
    // for text 100 would lie some 200 bytes in, while the good file has 29.
    for (std::uint16_t n : {1, 2, 100, 65535}) EXPECT_LE(lang_text(n).size(), 255u);
  }
  // lang is shared by the whole program and holds a false count by now, so it is closed before
  // another test runs.
  lang_close();
}

TEST(DamagedFiles, LimitsAndPageStatGiveAnAnswerOrAReadError) {
  // Two records of 80 bytes, opening with 100 and 200. Asked for 150, the search may take the
  // first but never the second.
  std::vector<std::uint8_t> good(160, 0);
  put_u16_at(good, 0, 100);
  put_u16_at(good, 2, 60);
  put_u16_at(good, 80, 200);
  for (const auto& b : damaged(good, 4)) {
    std::array<std::uint8_t, LIMITS_RECORD_SIZE> best{};
    bool whole = find_limits(b, 150, best);
    // The result tells whether the file ends on a record boundary, not whether a record was found:
    // 0, 80 and 160 bytes are whole, 81 is not.
    EXPECT_EQ(whole, b.size() % 80 == 0);
    EXPECT_LE(get_u16(best, 0), 150);
    parse_paging_mode(b);
  }
  for (const auto& b : damaged(bytes_of("3\r\n"), 5)) {
    std::uint8_t mode = parse_paging_mode(b);
    (void)mode;
  }
}

TEST(DamagedFiles, DisplayFilesOfRandomBytesAreShownToTheirEnd) {
  std::mt19937 r(6);
  for (int i = 0; i < 12; ++i) {
    DoorRig rig("random_display");
    std::vector<std::uint8_t> noise(r() % 4000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(r());
    rig.write_file("NOISE.ANS", noise);
    std::uint8_t result = 99;
    rig.run([&] {
      enter_door_mode(Terminal::ansi);
      exitinfo.screen_length = static_cast<std::uint16_t>(r() % 30);
      rig.fossil->type(std::string(400, '='));  // non-stop at the first prompt
      result = show_text_file("NOISE", "", true);
    });
    EXPECT_TRUE(result == SHOWN || result == '=') << +result;
  }
}

TEST(DamagedFiles, StartRoutineWithDamagedDropFilesEndsWithAMessageOrRuns) {
  int runs = 0, refusals = 0;
  // 64 cuts, 60 changed copies and 20 files of noise make 144 starts, each with a rig of its own,
  // hence fewer flips than elsewhere.
  for (const auto& b : damaged(bytes_of(DOOR32), 7, 60)) {
    DoorRig rig("damaged_start");
    rig.write_file("DROP/DOOR32.SYS", b);
    // A refusal leaves from inside door_start, so runs counts only the starts that returned. Both
    // ways end with code 0, and the drop file must be left as it was.
    int code = rig.run([&] {
      door_start("/D DROP\\DOOR32.SYS /L");
      ++runs;
    });
    if (machine().stdout_transcript().find("DOOR32.SYS") != std::string::npos) ++refusals;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rig.read_file("DROP/DOOR32.SYS"), std::string(b.begin(), b.end()));
  }
  EXPECT_GT(runs, 0);
  EXPECT_GT(refusals, 0);
}
