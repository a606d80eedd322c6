// The sweep effect cell by cell: the window's colour pattern at chosen steps, the line it
// leaves behind, the 72-character line running on into the next row, a line swept twice,
// and the cursor shapes.
#include "doorstory/sweep_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorstory/story.h"
#include "platform/chips/vga.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"
#include "tests/support/test_machine.h"

using namespace doorstory;

namespace {

// Six colours from the outer edge of the window to its middle; PATTERN below is these six followed
// by the same six in reverse, so the two must be changed together.
constexpr SweepColours COLOURS = {9, 8, 12, 14, 15, 15};
constexpr SweepPattern PATTERN = {9, 8, 12, 14, 15, 15, 15, 15, 14, 12, 8, 9};

// Builds a length byte followed by the characters. The length is cut to 8 bits, so a text must
// stay within 255 characters; the longest here has 72.
std::vector<std::uint8_t> pstring(const std::string& s) {
  std::vector<std::uint8_t> p(s.size() + 1);
  p[0] = static_cast<std::uint8_t>(s.size());
  std::copy(s.begin(), s.end(), p.begin() + 1);
  return p;
}

// Columns and rows count from 1. A cell is two bytes, character then attribute, so column 1 of row
// 4 lies at (3 * 80 + 0) * 2 = 480 bytes into text memory.
char cell_char(Machine& m, int column, int row) {
  return static_cast<char>(m.read8(0xB8000 + ((row - 1) * 80 + column - 1) * 2));
}
std::uint8_t cell_attr(Machine& m, int column, int row) {
  return m.read8(0xB8000 + ((row - 1) * 80 + column - 1) * 2 + 1);
}

// Counts the characters the sweep writes, so a test can look at the screen after step n: a
// step writes 12.
struct StepWatch {
  static inline int characters = 0;
  // Counted from 0 and compared with the running total: step 0 is complete at 12 characters, step
  // 13 at 168. Only the snapshot is taken then; the sweep itself runs on to its end.
  static inline int stop_after_step = -1;
  static inline std::vector<std::uint8_t> row_attrs;
  static inline std::string row_text;
  static inline int row = 0;
  static void channel(std::string_view text) {
    // The text goes to the screen before it is counted, so the snapshot includes the write that
    // completes the step. The test for equality needs some write to end exactly on a multiple of
    // 12.
    crt_write(text);
    characters += static_cast<int>(text.size());
    if (characters == 12 * (stop_after_step + 1)) {
      // The vectors are static and keep the previous case's row, so they are emptied before the 80
      // cells are added; column c ends up at index c - 1.
      row_attrs.clear();
      row_text.clear();
      for (int c = 1; c <= 80; ++c) {
        row_attrs.push_back(cell_attr(machine(), c, row));
        row_text.push_back(cell_char(machine(), c, row));
      }
    }
  }
  // Has to run before the sweep it watches, since it resets the count and puts channel in the path
  // of the output.
  static void watch(int step, int on_row) {
    characters = 0;
    stop_after_step = step;
    row = on_row;
    output_channel = channel;
  }
};

// A line as the story has them: 12 blanks, words, one blank.
const std::string LINE = std::string(12, ' ') + "the wheel stood black against the water ";

}  // namespace

TEST(SweepText, TheWindowAtChosenSteps) {
  const int L = static_cast<int>(LINE.size());
  struct Case {
    int step;        // steps are counted from 0: forward i = step, backward i = 2L - step
    int window_col;  // column where the 12-character window starts
  };
  // LINE has 52 characters, so the steps run from 0 to 102. The window starts at column i + 1:
  // step 51 at column 52, the turning point 52 at column 53, step 57 (i = 47) back at column 48,
  // and the last step (i = 2) at column 3.
  const Case cases[] = {{0, 1},     {1, 2},     {13, 14},       {20, 21},
                        {L - 1, L}, {L, L + 1}, {L + 5, L - 4}, {2 * L - 2, 3}};
  for (const Case& c : cases) {
    TestMachine m;
    crt_init();
    StepWatch::watch(c.step, 4);
    sweep_text(1, 4, 25, pstring(LINE), COLOURS);
    // Both checks read the saved row, because by now the live screen shows the end of the sweep
    // and not the chosen step.
    for (int k = 0; k < 12; ++k)
      EXPECT_EQ(StepWatch::row_attrs[c.window_col - 1 + k], PATTERN[k])
          << "step " << c.step << " place " << k;
    // The window shows the text from its index on, then repeats the last character.
    int i = c.step < L ? std::max(c.step, 1) : 2 * L - c.step;
    // The text index counts from 1, and steps 0 and 1 both show the text from its first character.
    // At step 51 the places 0 and 1 show characters 51 and 52, and the other ten repeat character
    // 52.
    for (int k = 0; k < 12; ++k) {
      char want = i + k <= L ? LINE[i + k - 1] : LINE.back();
      EXPECT_EQ(StepWatch::row_text[c.window_col - 1 + k], want) << "step " << c.step;
    }
    EXPECT_EQ(StepWatch::characters, 12 * (2 * L - 1)) << "2L - 1 steps of 12 characters";
  }
}

TEST(SweepText, LeavesThePatternAtTheStartAndTheOuterColourOnTheRest) {
  TestMachine m;
  crt_init();
  const int L = static_cast<int>(LINE.size());
  sweep_text(1, 7, 25, pstring(LINE), COLOURS);
  // Text index i is drawn at column i + 1, so the finished line stands one column right of where
  // the sweep began; column 1 keeps what step 0 put there.
  for (int k = 1; k <= L; ++k) EXPECT_EQ(cell_char(*m, 1 + k, 7), LINE[k - 1]) << k;
  EXPECT_EQ(cell_attr(*m, 1, 7), 9);
  EXPECT_EQ(cell_attr(*m, 2, 7), 9);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(cell_attr(*m, 3 + k, 7), PATTERN[k]) << k;
  // On the way back the window's twelfth place is the last to touch each of these cells, so they
  // keep its colour, 9. The farthest window covers columns 53 to 64, which makes column 65 the
  // first untouched one.
  for (int c = 15; c <= L + 12; ++c) EXPECT_EQ(cell_attr(*m, c, 7), 9) << c;
  EXPECT_EQ(cell_attr(*m, L + 13, 7), 0x07) << "nothing written past the window's last place";
  EXPECT_EQ(cell_char(*m, L + 12, 7), ' ');
}

TEST(SweepText, TheLongestLineRunsOnIntoTheNextRowWithBlanks) {
  TestMachine m;
  crt_init();
  const std::string longest = std::string(12, ' ') + std::string(59, 'x') + " ";
  ASSERT_EQ(longest.size(), 72u);
  // Filling the next row with a visible mark lets the test tell blanks the sweep wrote from cells
  // it never reached. The farthest window starts at column 73, so eight of its places fit on row
  // 10 and four fall on row 11.
  for (int c = 1; c <= 80; ++c) {
    crt_goto_xy(c, 11);
    crt_write("#");
  }
  sweep_text(1, 10, 25, pstring(longest), COLOURS);
  EXPECT_EQ(cell_char(*m, 72, 10), 'x');
  EXPECT_EQ(cell_char(*m, 73, 10), ' ');
  EXPECT_EQ(cell_char(*m, 80, 10), ' ');
  for (int c = 1; c <= 4; ++c) {
    EXPECT_EQ(cell_char(*m, c, 11), ' ') << c;
    EXPECT_EQ(cell_attr(*m, c, 11), 9) << c;
  }
  EXPECT_EQ(cell_char(*m, 5, 11), '#') << "the last window ends at column 4 of the next row";
}

TEST(SweepText, ASecondSweepLeavesTheSameCells) {
  TestMachine m;
  crt_init();
  sweep_text(1, 19, 25, pstring(LINE), COLOURS);
  // A copy of all 80 * 25 cells at two bytes each. It must be taken before the second sweep, which
  // writes to the same memory.
  std::vector<std::uint8_t> once(m->host_ptr(0xB8000), m->host_ptr(0xB8000) + 4000);
  sweep_text(1, 19, 25, pstring(LINE), COLOURS);
  std::vector<std::uint8_t> twice(m->host_ptr(0xB8000), m->host_ptr(0xB8000) + 4000);
  EXPECT_EQ(once, twice);
}

TEST(SweepText, AShortTextShowsBlanksWhereNoStepReached) {
  TestMachine m;
  crt_init();
  // With three characters there are only five steps, and the last character is repeated just once:
  // a in columns 1 and 2, b in 3, c in 4 and 5, then blanks instead of a row of c.
  sweep_text(1, 2, 25, pstring("abc"), COLOURS);
  std::string row;
  for (int c = 1; c <= 16; ++c) row.push_back(cell_char(*m, c, 2));
  EXPECT_EQ(row, "aabcc           ");
}

TEST(CursorShape, TheFourCodesAndNothingElse) {
  struct Case {
    std::uint8_t code;
    std::uint8_t start, end;
    bool visible;
  };
  // The second and third values are the first and last scan line. A start of 32 sets bit 5 of the
  // VGA cursor start register, which turns the cursor off.
  const Case cases[] = {{0, 0, 7, true}, {1, 6, 7, true}, {2, 32, 0, false}, {3, 4, 7, true}};
  for (const Case& c : cases) {
    TestMachine m;
    set_cursor_shape(c.code);
    const Vga& vga = m.pc().vga;
    EXPECT_EQ(vga.cursor_start(), c.start) << int{c.code};
    EXPECT_EQ(vga.cursor_end(), c.end) << int{c.code};
    EXPECT_EQ(vga.cursor_visible(), c.visible) << int{c.code};
    // The end line is in the low byte and the start line in the high byte, so code 1 reads as
    // 0607h and code 2 as 2000h.
    EXPECT_EQ(m->read16(0x460), c.start << 8 | c.end) << "the BIOS keeps the shape";
  }
  TestMachine m;
  // A known shape is set first, so that a change made by code 4 would show against it.
  set_cursor_shape(0);
  set_cursor_shape(4);
  EXPECT_EQ(m.pc().vga.cursor_start(), 0) << "an unknown code changes nothing";
}
