// storyview as a whole on the sim clock, driven by a scripted mouse and keys.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/chips/vga.h"
#include "platform/services/keyboard_bios.h"
#include "platform/services/mouse.h"
#include "storyview/line_store.h"
#include "storyview_support.h"
#include "tests/support/mouse_script.h"
#include "tests/support/test_machine.h"

namespace {

// Runs the whole viewer on simulated time while a mouse script steers it and timed probes look at
// the screen from inside the run. The probes only store what they see in locals, which are checked
// once run_program has returned. Each test makes its folder first, then the machine from that
// folder's config, then the script and probes, since all of them must be in place before the
// program starts.
constexpr std::uint16_t MIDDLE = 12 * 8;
constexpr std::uint16_t TOP = 0;
// The mouse counts 8 units to a text row, so 192 / 8 = 24 is the 25th and last row.
constexpr std::uint16_t BOTTOM = 192;
constexpr std::uint8_t BOTH = MOUSE_LEFT | MOUSE_RIGHT;

// The story's lines as the screen shows them (codes taken out), numbered from 1.
std::vector<std::string> shown_story_lines() {
  std::string text(reinterpret_cast<const char*>(storyview::story_text().data()),
                   storyview::story_text().size());
  // The empty first entry makes index 1 the story's first line.
  std::vector<std::string> lines{""};
  // Matches just the codes the writer obeys: background 0 to 7, upper-case hex. Anything else
  // stays in the line as text.
  std::regex code("@X[0-7][0-9A-F]");
  for (std::size_t at = 0; at < text.size();) {
    // Relies on every line ending in CR LF. Without a match, end + 2 would wrap round to 1 and the
    // loop would begin again near the start.
    std::size_t end = text.find("\r\n", at);
    // A story line fills 79 columns; the added space stands for column 80, so whole rows can be
    // compared.
    lines.push_back(std::regex_replace(text.substr(at, end - at), code, "") + " ");
    at = end + 2;
  }
  return lines;
}

// The index isn't checked: first + 24 must be a valid line, so with 173 lines first may be at most
// 149.
bool screen_shows_from(const std::vector<std::string>& story, int first) {
  for (int row = 1; row <= 25; ++row)
    if (screen_row(row) != story[first + row - 1]) return false;
  return true;
}

// The BIOS keeps the head and tail offsets of a 32-byte ring with two bytes to a key. Adding 32
// covers a tail that has wrapped: head 3Ch and tail 1Eh give (30 - 60 + 32) % 32 = 2 bytes, one
// key.
int key_buffer_count() {
  std::uint16_t head = machine().read16(0x41A), tail = machine().read16(0x41C);
  return ((tail - head + 32) % 32) / 2;
}

// The directory is declared before config and so exists when the constructor reads its path. Tests
// declare the RunFolder ahead of the machine, so the folder outlives it.
struct RunFolder {
  ScratchDir dir{"storyview"};
  MachineConfig config;
  RunFolder() { config.dos_dir = dir.path().string(); }
};

}  // namespace

TEST(StoryviewProgram, RewindsScrollsBothWaysQuitsAndShowsTheCredits) {
  RunFolder run;
  const std::string users_file = "a file of the user's own\r\n";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // program runs.
  std::ofstream(run.dir.path() / "temp.dat", std::ios::binary) << users_file;
  TestMachine m(run.config);
  MouseScript mouse(m.pc(), {{0, 300, MIDDLE, 0},
                             {ms(6500), 300, MIDDLE, MOUSE_LEFT},  // one button does nothing
                             {ms(6700), 300, MIDDLE, MOUSE_RIGHT},
                             {ms(6900), 300, MIDDLE, 0},
                             {ms(7000), 300, BOTTOM, 0},
                             {ms(12500), 300, TOP, 0},
                             {ms(18000), 300, TOP, BOTH}});
  TimedActions probe(*m);
  const std::vector<std::string> story = shown_story_lines();
  const int n = 173;
  bool rewound = false, one_button_still = false, at_end = false, back_at_start = false;
  std::vector<int> bottom_steps;  // first line shown, sampled mid-way between scroll steps
  std::string scratch_during_run;
  bool keyboard_masked_during_run = false;

  probe.at(ms(6000), [&] {
    rewound = screen_shows_from(story, 2);
    scratch_during_run = read_host_file(run.dir.path() / "temp1.dat");
    // Bit 1 of port 21h masks IRQ 1, the keyboard.
    keyboard_masked_during_run = (m->in8(0x21) & 0x02) != 0;
    keyboard_press(m.pc().keyboard_bios, PcKey{0x1E, 'a'});  // typed during the story
    keyboard_press(m.pc().keyboard_bios, PcKey{0x1C, '\r'});
  });
  // By now the left and the right button have each been held alone, never together.
  probe.at(ms(6950), [&] { one_button_still = screen_shows_from(story, 2); });
  // A sample comes 15 ms after a step, half-way to the next. The first step falls at 7000 ms, so
  // sample k should find line k + 3 on top: 3 for k = 0, and 149, the last position, for k = 146.
  for (int k : {0, 1, 10, 50, 100, 146})
    probe.at(ms(7000) + k * ms(30) + ms(15), [&, k] {
      // Tries every position and stores the difference from the expected one. A screen that
      // matches nowhere adds no entry, so it too breaks the comparison with six zeros.
      for (int first = 2; first <= n - 24; ++first)
        if (screen_shows_from(story, first)) bottom_steps.push_back(first - (k + 3));
    });
  probe.at(ms(12400), [&] { at_end = screen_shows_from(story, n - 24); });
  probe.at(ms(17900), [&] { back_at_start = screen_shows_from(story, 2); });
  probe.at(ms(18600), [&] {
    keyboard_press(m.pc().keyboard_bios, PcKey{0x30, 'b'});
  });  // after the viewer

  int code = run_program(storyview::storyview_main);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(rewound) << "lines 2 to 26 after the rewind";
  EXPECT_TRUE(one_button_still);
  // Each sample found the screen exactly where one line per 30 ms puts it.
  EXPECT_EQ(bottom_steps, std::vector<int>(6, 0));
  EXPECT_TRUE(at_end) << "the last line on row 25";
  EXPECT_TRUE(back_at_start) << "back to line 2 on row 1";

  // The scratch file held the story under a name of its own, and is gone.
  EXPECT_EQ(scratch_during_run,
            std::string(reinterpret_cast<const char*>(storyview::story_text().data()),
                        storyview::story_text().size()));
  EXPECT_EQ(read_host_file(run.dir.path() / "temp.dat"), users_file);
  // The exact list shows both that the scratch file is gone and that nothing else was left.
  EXPECT_EQ(run.dir.files(), std::vector<std::string>{"temp.dat"});

  // Keys typed while the story showed never arrived; the one after it did.
  EXPECT_TRUE(keyboard_masked_during_run);
  EXPECT_EQ(m->in8(0x21) & 0x02, 0);
  EXPECT_EQ(key_buffer_count(), 1);
  // The head is an offset into the BIOS data at 400h, and the first byte of an entry is the
  // character.
  EXPECT_EQ(m->read8(0x400 + m->read16(0x41A)), 'b');

  // The credits in white, the normal cursor, the palette back.
  for (int k = 0; k < storyview::CREDITS_LINES; ++k) {
    // Byte 0 is the line's length and the text follows it.
    std::span<const std::uint8_t> line = storyview::credits_line(k);
    std::string expected(reinterpret_cast<const char*>(line.data() + 1), line[0]);
    EXPECT_EQ(screen_row(k + 1).substr(0, expected.size()), expected);
    EXPECT_EQ(screen_attr(k + 1, 1), 0x0F);
  }
  Vga& vga = m.pc().vga;
  EXPECT_TRUE(vga.cursor_visible());
  EXPECT_EQ(vga.cursor_start(), 6);
  EXPECT_EQ(vga.cursor_end(), 7);
  EXPECT_EQ(vga.dac(), screenfx::saved_palette);
}

TEST(StoryviewProgram, ColoursOnScreenFollowTheCodes) {
  RunFolder run;
  TestMachine m(run.config);
  // The buttons go down at 6000 ms, so the probe at 5900 ms still finds the story on screen.
  MouseScript mouse(m.pc(), {{0, 0, MIDDLE, 0}, {ms(6000), 0, MIDDLE, BOTH}});
  std::vector<std::uint8_t> attrs_seen;
  std::string name_row;
  std::uint8_t name_attr = 0, narration_attr = 0;
  TimedActions probe(*m);
  probe.at(ms(5900), [&] {
    for (int row = 1; row <= 25; ++row) {
      for (int c = 1; c <= 80; ++c) attrs_seen.push_back(screen_attr(row, c));
      std::string text = screen_row(row);
      // at counts from 0 and columns from 1, so at + 1 is the name's first letter. Column at - 1
      // is the one before the space in front of it, which needs the name to start at least two
      // columns in.
      if (std::size_t at = text.find("Ruth Aldis"); at != std::string::npos) {
        name_attr = screen_attr(row, static_cast<int>(at) + 1);
        narration_attr = screen_attr(row, static_cast<int>(at) - 1);
      }
    }
  });
  EXPECT_EQ(run_program(storyview::storyview_main), 0);
  EXPECT_EQ(name_attr, 0x0D) << "names in light magenta";
  EXPECT_EQ(narration_attr, 0x07);
  // These are the story's six foreground colours, all on background 0; a wrong background would
  // show in the high digit.
  for (std::uint8_t a : attrs_seen)
    EXPECT_TRUE(a == 0x05 || a == 0x07 || a == 0x09 || a == 0x0A || a == 0x0D || a == 0x0F)
        << int(a);
}

// view_text_file on files of our own: code rules on screen, and the store's limits.
TEST(StoryviewProgram, ShortLongAndCodedFiles) {
  struct Case {
    std::string name;
    int lines;
    int expect_read;   // lines in the store
    int expect_count;  // lines the view uses
  };
  const Case cases[] = {{"short", 5, 5, 26}, {"exact", 26, 26, 26}, {"long", 1100, 1028, 1028}};
  for (const Case& c : cases) {
    RunFolder run;
    std::string text;
    for (int k = 1; k <= c.lines; ++k)
      text += k == 2 ? "@X8Fkept @X0adark@X0F white\r\n" : "line " + std::to_string(k) + "\r\n";
    std::ofstream(run.dir.path() / "story.txt", std::ios::binary) << text;
    TestMachine m(run.config);
    MouseScript mouse(m.pc(), {{0, 0, MIDDLE, 0}, {ms(100), 0, BOTTOM, BOTH}});
    std::string row1;
    std::uint8_t dark = 0xFF, white = 0;
    int code = run_program([&] {
      // view_text_file is called directly here, not through storyview_main, so the test saves the
      // palette itself.
      screenfx::save_palette();
      storyview::view_text_file("story.txt");
      // Read inside the run, straight after the view returns, before anything else can draw over
      // it.
      row1 = screen_row(1);
    });
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(storyview::line_store.lines_read, c.expect_read) << c.name;
    EXPECT_EQ(storyview::line_store.count, c.expect_count) << c.name;
    EXPECT_TRUE(std::filesystem::exists(run.dir.path() / "story.txt")) << "not ours: kept";
    if (c.lines <= 26) {
      // No rewind and nothing to scroll: line 2 stays on row 1.
      EXPECT_EQ(row1.substr(0, 21), "@X8Fkept dark white  ") << c.name;
      // "@X8Fkept " stays on screen as nine characters, so "dark" starts in column 10 and "white",
      // after one space, in column 15.
      dark = screen_attr(1, 10);
      white = screen_attr(1, 15);
      EXPECT_EQ(dark, 0x00) << "lower-case digit: black";
      EXPECT_EQ(white, 0x0F);
      EXPECT_EQ(screen_attr(1, 1), 0x0F) << "background 8: text in the colour before it";
    } else {
      EXPECT_EQ(row1.substr(0, 6), "line 3") << "one step down before the buttons were seen";
    }
  }
}

TEST(StoryviewProgram, ScratchFileGoesOnEveryWayOut) {
  struct Case {
    const char* what;
    std::uint32_t heap_kib;
    VirtualTime close_at;
    int code;
  };
  // 24 KiB of heap can't hold the line store, which ends the run with runtime error 203. The other
  // two runs have heap enough and are closed at a set time, once while lines scroll and once
  // before the story appears.
  const Case cases[] = {
      {"heap overflow in the line store", 24, NEVER, 203},
      {"window closed while scrolling", 512, ms(8000), 0},
      {"window closed during the first pause", 512, ms(1000), 0},
  };
  for (const Case& c : cases) {
    RunFolder run;
    run.config.heap_kib = c.heap_kib;
    std::ofstream(run.dir.path() / "temp.dat", std::ios::binary) << "mine";
    TestMachine m(run.config);
    // The buttons are never pressed, so the viewer gets no request to leave from the mouse; the
    // run ends through the error or the close.
    MouseScript mouse(m.pc(), {{0, 0, BOTTOM, 0}});
    TimedActions probe(*m);
    if (c.close_at != NEVER) probe.at(c.close_at, [&] { m->request_close(0); });
    EXPECT_EQ(run_program(storyview::storyview_main), c.code) << c.what;
    EXPECT_EQ(run.dir.files(), std::vector<std::string>{"temp.dat"}) << c.what;
    EXPECT_EQ(read_host_file(run.dir.path() / "temp.dat"), "mine") << c.what;
    // The keyboard must be unmasked after an abnormal end too, not just after a normal one.
    EXPECT_EQ(m->in8(0x21) & 0x02, 0) << c.what << ": the keyboard given back";
    if (c.code == 203) {
      EXPECT_NE(m->stdout_transcript().find("Runtime error 203"), std::string::npos);
    }
  }
}

TEST(StoryviewProgram, WithoutAMouseDriverSaysSoAndEnds) {
  RunFolder run;
  // Set before the TestMachine is built, because the machine takes the config in its constructor.
  run.config.mouse = false;
  TestMachine m(run.config);
  EXPECT_EQ(run_program(storyview::storyview_main), storyview::EXIT_NO_MOUSE);
  EXPECT_NE(m->stdout_transcript().find(storyview::NO_MOUSE_MESSAGE), std::string::npos);
  // This test puts no file of its own in the folder, so it must still be empty: the program gives
  // up on the mouse before it writes the story out.
  EXPECT_TRUE(run.dir.files().empty()) << "no scratch file was made";
  EXPECT_EQ(m->in8(0x21) & 0x02, 0);
}
