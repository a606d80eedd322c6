// Text files of the run time: writing, reading lines through a small buffer, errors.
#include "platform/runtime/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// Runs the text file calls against real files in a scratch directory, which the constructor hands
// to the machine as its DOS directory. Each test builds a TestMachine from config_ before its
// first text call, and uses put and get to prepare or inspect files on the host side, past the
// code under test. Failures arrive as ProgramExit, which error_of turns into a number.
class TextFileTest : public ::testing::Test {
 protected:
  TextFileTest() { config_.dos_dir = dir_.string(); }

  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The run-time error a call ends the program with, or -1 when it returns.
  template <class F>
  int error_of(F&& f) {
    // Only ProgramExit is caught; another exception passes through and fails the test.
    try {
      f();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

  // Must stay declared before dir_, which binds to its path: members are built in declaration
  // order.
  ScratchDir scratch_{"text"};
  const fs::path& dir_ = scratch_.path();
  MachineConfig config_;
};

// A slot holds a length byte and then the characters, so 256 bytes take a line of up to 255.
// Reading before asking for the end gives an empty file its one empty line.
std::vector<std::string> read_all(TextFile& f, std::size_t slot = 256) {
  std::vector<std::string> lines;
  std::vector<std::uint8_t> s(slot);
  do {
    text_read_line(f, s);
    lines.emplace_back(reinterpret_cast<const char*>(s.data() + 1), s[0]);
  } while (!text_eof(f));
  return lines;
}

}  // namespace

TEST_F(TextFileTest, WritesThroughTheBufferAndTruncates) {
  TestMachine m(config_);
  put("out.txt", "old content that is longer");
  TextFile f;
  // 100 characters through 16 bytes make six full buffers and 4 left over, which must be on disk
  // after the close.
  text_assign(f, "OUT.TXT", heap_alloc(16), 16);  // DOS names are case-blind
  text_rewrite(f);
  std::string text(100, 'x');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  for (char c : text) text_write_byte(f, static_cast<std::uint8_t>(c));
  text_close(f);
  EXPECT_EQ(get("out.txt"), text);
}

TEST_F(TextFileTest, CreateNewLeavesAnExistingFileAlone) {
  TestMachine m(config_);
  put("temp.dat", "keep me");
  TextFile f;
  text_assign(f, "temp.dat", heap_alloc(128), 128);
  EXPECT_FALSE(text_rewrite_new(f));
  EXPECT_EQ(f.mode, TextMode::closed);
  EXPECT_EQ(get("temp.dat"), "keep me");
  // The refused file stayed closed, so f can take a new name and keep its heap buffer.
  text_assign(f, "temp1.dat", f.buffer, 128);
  EXPECT_TRUE(text_rewrite_new(f));
  text_write(f, "new");
  text_close(f);
  EXPECT_EQ(get("temp1.dat"), "new");
  text_erase(f);
  EXPECT_FALSE(fs::exists(dir_ / "temp1.dat"));
}

TEST_F(TextFileTest, ReadsLinesWithEveryLineEndThroughATinyBuffer) {
  TestMachine m(config_);
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {""}},  // an empty file still reads one line
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},
      {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      {"x\r\ny\r\n\x1Ahidden\r\n", {"x", "y"}},  // Ctrl-Z ends a text file
  };
  for (const Case& c : cases) {
    put("in.txt", c.bytes);
    TextFile f;
    // With 3 bytes, "one\r\ntwo\r\n" arrives as "one", "\r\nt", "wo\r", "\n", so the second CR LF
    // is split between two fills.
    text_assign(f, "in.txt", heap_alloc(3), 3);  // lines and CR LF cross buffer refills
    text_reset(f);
    EXPECT_EQ(read_all(f), c.lines) << c.bytes;
    text_close(f);
  }
}

TEST_F(TextFileTest, LongLinesKeepTheirFirst255Characters) {
  TestMachine m(config_);
  std::string long_line(300, 'L');
  // Index 254 is the 255th character, the last one kept; the X after it must be dropped.
  long_line[254] = 'E';
  long_line[255] = 'X';
  put("in.txt", long_line + "\r\nnext\r\n");
  TextFile f;
  text_assign(f, "in.txt", heap_alloc(8192), 8192);
  text_reset(f);
  auto lines = read_all(f);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_EQ(lines[0].back(), 'E');
  EXPECT_EQ(lines[1], "next");
  text_close(f);
  text_reset(f);
  // Six bytes leave room for five characters; the rest of the long line must not spill into the
  // second.
  EXPECT_EQ(read_all(f, 6)[1], "next");  // a smaller slot keeps what fits
}

TEST_F(TextFileTest, FailuresAreRunTimeErrors) {
  TestMachine m(config_);
  TextFile f;
  text_assign(f, "missing.txt", heap_alloc(128), 128);
  EXPECT_EQ(error_of([&] { text_reset(f); }), 2);
  EXPECT_EQ(error_of([&] { text_erase(f); }), 2);
  EXPECT_EQ(error_of([&] { text_close(f); }), RUN_ERROR_FILE_NOT_OPEN);
  fs::create_directories(dir_ / "sub");
  text_assign(f, "sub", f.buffer, 128);
  // A directory cannot be opened for writing: DOS error 5, access denied.
  EXPECT_EQ(error_of([&] { text_rewrite(f); }), 5);
  put("in.txt", "x");
  text_assign(f, "in.txt", f.buffer, 128);
  text_reset(f);
  EXPECT_EQ(error_of([&] { text_write(f, "y"); }), RUN_ERROR_NOT_OPEN_FOR_OUTPUT);
  text_close(f);
  text_rewrite(f);
  std::uint8_t s[256];
  EXPECT_EQ(error_of([&] { text_read_line(f, s); }), RUN_ERROR_NOT_OPEN_FOR_INPUT);
}
