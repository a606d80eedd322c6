// The front-ends with a real program (scroller): under Xvfb a screenshot of the window equals
// --dump-screen of the same moment; under tmux the terminal shows the picture's rows, takes
// keys and is left with the last screen; a small terminal gets one line; with neither display
// nor terminal the program runs without a screen and says so. And the frames' schedule.
#include "host/front_end.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/cp437.h"
#include "host/vga_render.h"
#include "platform/chips/vga.h"
#include "tests/support/host_commands.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const fs::path SCROLLER = QUERN_BINARY_DIR "/scroller/scroller";
const fs::path SCRIPTS = QUERN_SOURCE_DIR "/tests/host";

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string rstrip(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FrontEndTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(SCROLLER)) GTEST_SKIP() << "scroller is not built";
    scratch_.emplace("front_end");
    dir_ = scratch_->path();
  }
  // Built by appending: GCC 12's -Wrestrict misfires on "literal" + string.
  std::string quoted(const fs::path& p) {
    std::string q = "'";
    q += p.string();
    q += '\'';
    return q;
  }

  // The cells of --dump-cells as a UTF-8 terminal shows them, one string per row.
  std::vector<std::string> rows_of_cells(const fs::path& cells) {
    auto bytes = read_bytes(cells);
    std::vector<std::string> rows;
    if (bytes.size() != TEXT_CELLS * 2u) return rows;
    for (int r = 0; r < TEXT_ROWS; ++r) {
      std::string row;
      for (int c = 0; c < TEXT_COLUMNS; ++c) {
        char32_t cp = CP437_UNICODE[bytes[(r * TEXT_COLUMNS + c) * 2]];
        append_utf8(row, cp == 0 || cp == 0xA0 ? U' ' : cp);
      }
      rows.push_back(rstrip(row));
    }
    return rows;
  }
  std::vector<std::string> pane_rows(const fs::path& pane) {
    std::istringstream in(read_text(pane));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) rows.push_back(rstrip(line));
    return rows;
  }

  std::optional<ScratchDir> scratch_;
  fs::path dir_;
};

}  // namespace

// Both ways of drawing the window (the CPU into the window's framebuffer, the renderer on
// OpenGL, which under Xvfb is Mesa's software GL) show exactly the dumped picture.
TEST_F(FrontEndTest, WindowScreenshotEqualsTheScreenDump) {
  if (!have_command("Xvfb") || !have_command("import") || !have_command("convert"))
    GTEST_SKIP() << "no Xvfb/ImageMagick";
  for (const char* renderer : {"software", "gpu"}) {
    SCOPED_TRACE(renderer);
    ASSERT_EQ(run(in_own_xvfb() + "sh " + quoted(SCRIPTS / "window_screenshot.sh") + " " +
                  quoted(SCROLLER) + " " + quoted(dir_) + " --renderer=" + renderer),
              0)
        << read_text(dir_ / "stderr");
    EXPECT_EQ(read_text(dir_ / "code"), "143\n");  // SIGTERM closed it through its exit chain
    ASSERT_EQ(run("convert " + quoted(dir_ / "shot.png") +
                  " -depth 8 rgb:" + quoted(dir_ / "shot.rgb") + " && convert " +
                  quoted(dir_ / "dump.png") + " -depth 8 rgb:" + quoted(dir_ / "dump.rgb")),
              0);
    auto shot = read_bytes(dir_ / "shot.rgb"), dump = read_bytes(dir_ / "dump.rgb");
    ASSERT_EQ(dump.size(), 720u * 400 * 3);
    ASSERT_EQ(shot.size(), dump.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < shot.size(); i += 3)
      differing += shot[i] != dump[i] || shot[i + 1] != dump[i + 1] || shot[i + 2] != dump[i + 2];
    EXPECT_EQ(differing, 0u);
    std::size_t lit = 0;  // and it is the picture (a night sky, mostly dark), not an empty screen
    for (std::uint8_t b : dump) lit += b != 0;
    EXPECT_GT(lit, dump.size() / 20);
  }
}

TEST_F(FrontEndTest, TerminalShowsThePictureTakesKeysAndKeepsTheLastScreen) {
  if (!have_command("tmux")) GTEST_SKIP() << "no tmux";
  ASSERT_EQ(run("sh " + quoted(SCRIPTS / "terminal_session.sh") + " " + quoted(SCROLLER) + " " +
                quoted(dir_) + " 100 30 Down"),
            0);
  EXPECT_EQ(read_text(dir_ / "code"), "130\n");  // Ctrl+C closed it through its exit chain
  auto before = pane_rows(dir_ / "pane1.txt"), after = pane_rows(dir_ / "pane2.txt");
  auto cells = rows_of_cells(dir_ / "cells.bin");  // the screen when Ctrl+C came
  ASSERT_EQ(cells.size(), 25u);
  ASSERT_GE(before.size(), 25u);
  ASSERT_GE(after.size(), 25u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(after[r], cells[r]) << "row " << r + 1;
  // Down moved the picture up one row.
  for (int r = 0; r < 24; ++r) EXPECT_EQ(before[r + 1], after[r]) << "row " << r + 1;
  EXPECT_NE(before[0], after[0]);
  // After the end the last screen stays, with the shell's output below it.
  auto last = pane_rows(dir_ / "pane3.txt");
  ASSERT_GE(last.size(), 25u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(last[r], cells[r]) << "row " << r + 1;
}

TEST_F(FrontEndTest, ATerminalBelow80By25GetsOneClearLine) {
  if (!have_command("tmux")) GTEST_SKIP() << "no tmux";
  ASSERT_EQ(run("sh " + quoted(SCRIPTS / "terminal_session.sh") + " " + quoted(SCROLLER) + " " +
                quoted(dir_) + " 60 20"),
            0);
  auto rows = pane_rows(dir_ / "pane1.txt");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].substr(0, 60), std::string("scroller: this terminal is 60x20; the screen "
                                               "needs 80x25, please enlarge it.")
                                       .substr(0, 60));
  for (std::size_t r = 2; r < rows.size(); ++r) EXPECT_EQ(rows[r], "") << "row " << r + 1;
}

TEST_F(FrontEndTest, WithoutDisplayOrTerminalTheProgramRunsAndSaysSo) {
  int code = run("env -u DISPLAY -u WAYLAND_DISPLAY " + quoted(SCROLLER) +
                 " --clock=sim --keys='wait 100ms; Esc' </dev/null >" + quoted(dir_ / "out") +
                 " 2>" + quoted(dir_ / "err"));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_text(dir_ / "err"),
            "scroller: no display and no terminal here, running without a screen "
            "(--display=none)\n");
}

namespace {
const fs::path INTRO = QUERN_BINARY_DIR "/intro/intro";
const fs::path INTRO_DIR = QUERN_BINARY_DIR "/intro";

bool have_xvfb() {
  return have_command("Xvfb") && have_command("xdotool") && have_command("xwininfo");
}
}  // namespace

// After the program's end its last screen stays until a real key; the title says so.
TEST_F(FrontEndTest, AWindowThatEndedClosesOnAKey) {
  if (!have_xvfb() || !fs::exists(INTRO)) GTEST_SKIP() << "no Xvfb/xdotool or no intro";
  ASSERT_EQ(run(in_own_xvfb() + "sh " + quoted(SCRIPTS / "window_session.sh") + " " +
                quoted(INTRO) + " " + quoted(dir_) + " key --clock=sim --dir=" + quoted(INTRO_DIR)),
            0);
  EXPECT_EQ(read_text(dir_ / "title"), "intro: ended; a key or a click closes the window\n")
      << read_text(dir_ / "stderr");
  EXPECT_EQ(read_text(dir_ / "stayed"), "yes\n");
  EXPECT_EQ(read_text(dir_ / "code"), "0\n");
}

// A black last screen (scroller after Esc) and --exit-at-end close without a key.
TEST_F(FrontEndTest, ABlackLastScreenOrExitAtEndClosesAtOnce) {
  if (!have_xvfb() || !fs::exists(INTRO)) GTEST_SKIP() << "no Xvfb/xdotool or no intro";
  struct Case {
    fs::path program;
    std::string options;
  };
  const Case cases[] = {
      // A cursor blinks on the black. Esc is pressed again: on a loaded machine the first may
      // come before the scroller's first key wait, whose flush of keys typed ahead drops it.
      {SCROLLER, "--clock=real --keys='wait 200ms; Esc; wait 1s; Esc; wait 3s; Esc; wait 9s; Esc'"},
      {INTRO, "--clock=sim --exit-at-end --dir=" + quoted(INTRO_DIR)},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "code");
    ASSERT_EQ(run(in_own_xvfb() + "sh " + quoted(SCRIPTS / "window_session.sh") + " " +
                  quoted(c.program) + " " + quoted(dir_) + " wait " + c.options),
              0);
    EXPECT_EQ(read_text(dir_ / "code"), "0\n") << c.program << " " << read_text(dir_ / "stderr");
  }
}

// A real key typed while the program runs reaches it: scroller leaves on Esc.
TEST_F(FrontEndTest, AKeyTypedInTheWindowReachesTheRunningProgram) {
  if (!have_xvfb()) GTEST_SKIP() << "no Xvfb/xdotool";
  ASSERT_EQ(run(in_own_xvfb() + "sh " + quoted(SCRIPTS / "window_session.sh") + " " +
                quoted(SCROLLER) + " " + quoted(dir_) + " escape --clock=real"),
            0);
  EXPECT_EQ(read_text(dir_ / "code"), "0\n") << read_text(dir_ / "stderr");
}

// The window opens at the largest whole factor of 720x540 from two on that fits the screen,
// else (and with --fit=smooth) at the largest 4:3 that fits; a --scale too large for the
// screen says so and is not taken; fullscreen without a window manager (as here) covers the
// screen by itself.
TEST_F(FrontEndTest, TheWindowFitsTheScreen) {
  if (!have_xvfb()) GTEST_SKIP() << "no Xvfb/xdotool";
  struct Case {
    const char* screen;
    const char* options;
    const char* window;
    const char* said;  // on standard error
  };
  const Case cases[] = {
      {"640x480", "", "640x480", ""},
      {"1024x768", "", "1024x768", ""},
      {"1366x768", "", "1024x768", ""},
      {"1920x1080", "", "1440x1080", ""},
      {"2560x1440", "", "1440x1080", ""},
      {"2560x1440", "--fit=smooth", "1920x1440", ""},
      {"3840x2160", "", "2880x2160", ""},
      {"1366x768", "--scale=2", "1024x768",
       "scroller: --scale=2 would make the window 1440x1080, larger than the screen's usable "
       "1366x768; it opens at 1024x768\n"},
      {"1366x768", "--fullscreen", "1366x768", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.screen) + " " + c.options);
    fs::remove(dir_ / "geometry");
    ASSERT_EQ(run(in_own_xvfb(std::string(c.screen) + "x24") + "sh " +
                  quoted(SCRIPTS / "window_session.sh") + " " + quoted(SCROLLER) + " " +
                  quoted(dir_) + " geometry --clock=real " + c.options),
              0);
    EXPECT_EQ(read_text(dir_ / "geometry"), std::string(c.window) + "\n");
    EXPECT_EQ(read_text(dir_ / "stderr"), c.said);
  }
}

// The window's own keys: Ctrl+F5 writes the screen to a PNG named after the program and the
// time in the current directory, the title naming it; Alt+Pause holds the PC and goes on.
TEST_F(FrontEndTest, TheWindowsOwnKeysTakeAScreenshotAndPause) {
  if (!have_xvfb()) GTEST_SKIP() << "no Xvfb/xdotool";
  ASSERT_EQ(run(in_own_xvfb() + "sh " + quoted(SCRIPTS / "window_keys.sh") + " " +
                quoted(SCROLLER) + " " + quoted(dir_) + " --clock=real"),
            0);
  EXPECT_EQ(read_text(dir_ / "code"), "143\n") << read_text(dir_ / "stderr");
  std::vector<fs::path> shots;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().starts_with("scroller-")) shots.push_back(entry.path());
  ASSERT_EQ(shots.size(), 1u);
  const std::string name = shots[0].filename().string();
  EXPECT_EQ(name.size(), std::string("scroller-20270103-123456.png").size()) << name;
  auto titles = pane_rows(dir_ / "titles");
  ASSERT_EQ(titles.size(), 3u) << read_text(dir_ / "stderr");
  EXPECT_EQ(titles[0], "scroller: screenshot " + name);
  EXPECT_EQ(titles[1], "scroller: paused; Alt+Pause goes on");
  EXPECT_EQ(titles[2],
            "scroller: rows 1-25 of 64; Up/Down, PgUp/PgDn, Home/End move, Esc leaves; F11 "
            "fullscreen, Ctrl+F5 screenshot, Alt+Pause pause");
  // The screen as --dump-screen writes it: the VGA's 720x400 in a PNG.
  auto png = read_bytes(shots[0]);
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  EXPECT_EQ((png[16] << 24) | (png[17] << 16) | (png[18] << 8) | png[19], 720);
  EXPECT_EQ((png[20] << 24) | (png[21] << 16) | (png[22] << 8) | png[23], 400);
}

// In a terminal the last screen stays with one line below it (that the program has ended,
// with its keys where they fit in 80 columns) until a key; then the terminal is the shell's.
TEST_F(FrontEndTest, ATerminalWaitsForAKeyAfterTheEndAndSaysSo) {
  if (!have_command("tmux") || !fs::exists(INTRO)) GTEST_SKIP() << "no tmux or no intro";
  // The intro's line says "with sound" only where its card is heard.
  struct Case {
    std::string audio;
    const char* line;
  };
  for (const Case& c : {
           Case{"--audio=none", "intro: the show runs by itself; ended, a key or a click leaves"},
           Case{"--audio=wav:" + quoted(dir_ / "intro.wav"),
                "intro: the show runs by itself, with sound; ended, a key or a click leaves"},
       }) {
    fs::remove(dir_ / "code");
    fs::remove(dir_ / "stayed");
    ASSERT_EQ(run("sh " + quoted(SCRIPTS / "terminal_end.sh") + " " + quoted(INTRO) + " " +
                  quoted(dir_) + " --clock=sim --dir=" + quoted(INTRO_DIR) + " " + c.audio),
              0)
        << read_text(dir_ / "pane.txt");
    EXPECT_EQ(read_text(dir_ / "stayed"), "yes\n") << c.audio;
    EXPECT_EQ(read_text(dir_ / "code"), "0\n") << c.audio;
    auto rows = pane_rows(dir_ / "pane.txt");
    ASSERT_GE(rows.size(), 26u);
    EXPECT_EQ(rows[25], c.line);
    EXPECT_EQ(rows[26], "");
  }
}

// Each frame is shown halfway between two retraces. On the real clock it may wait for a
// wake-up that comes anyway, but never so long that drawing it could reach the next retrace,
// where a program let out of its retrace wait must not be held up.
TEST(FrameSchedule, AFrameMayBeDrawnLateButHalfTheWayToTheRetraceStaysFree) {
  MachineConfig config;
  config.clock = ClockKind::real;
  TestMachine m(config);
  std::unique_ptr<FrontEnd> front = make_none_front_end(m.pc());
  ASSERT_TRUE(front->scheduled());
  for (int frame = 0; frame < 4; ++frame) {
    const VirtualTime at = front->next_event(), latest = front->latest_event();
    const std::uint64_t n = Vga::frame_at(at);
    EXPECT_EQ(at, (Vga::retrace_start(n) + Vga::retrace_start(n + 1)) / 2) << frame;
    const VirtualTime retrace = Vga::retrace_start(n + 1);
    EXPECT_GT(latest, at) << frame;
    EXPECT_GE(retrace - latest, (retrace - at) / 2) << frame;
    front->on_event(at);
    EXPECT_EQ(Vga::frame_at(front->next_event()), n + 1) << frame;
  }
}
