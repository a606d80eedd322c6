// The terminal's colours: which depth its environment or --colors asks for, the nearest
// colours of xterm's 256 and of the ANSI 16 for the VGA's own colours and for those between
// them (a palette fade's), as the SGR sequences the terminal is sent, and what the whole
// front-end sends on a pseudo-terminal; the lines it writes in words.
#include "host/terminal_colours.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <variant>

#include "host/launcher.h"
#include "host/options.h"
#include "host/terminal_lines.h"
#include "platform/machine.h"
#include "tests/support/host_commands.h"

TEST(TerminalColours, TheEnvironmentSaysHowManyColoursTheTerminalTakes) {
  struct Case {
    const char* colorterm;
    const char* term;
    TerminalColours colours;
  };
  const Case cases[] = {
      {"truecolor", "xterm-256color", TerminalColours::truecolor},
      {"24bit", "xterm", TerminalColours::truecolor},
      {"", "xterm-direct", TerminalColours::truecolor},
      {"", "xterm-256color", TerminalColours::palette256},
      {"", "tmux-256color", TerminalColours::palette256},
      {"", "screen-256color", TerminalColours::palette256},
      {"yes", "rxvt-unicode-256color", TerminalColours::palette256},
      {"", "xterm", TerminalColours::ansi16},
      {"", "linux", TerminalColours::ansi16},
      {"", "screen", TerminalColours::ansi16},
      {"", "", TerminalColours::ansi16},
  };
  for (const Case& c : cases)
    EXPECT_EQ(terminal_colours_from(c.colorterm, c.term), c.colours)
        << "COLORTERM=" << c.colorterm << " TERM=" << c.term;
}

TEST(TerminalColours, TheColorsOptionChoosesOrLeavesItToTheEnvironment) {
  const std::pair<const char*, TerminalColours> cases[] = {
      {"--colors=auto", TerminalColours::automatic},
      {"--colors=truecolor", TerminalColours::truecolor},
      {"--colors=256", TerminalColours::palette256},
      {"--colors=16", TerminalColours::ansi16},
  };
  for (const auto& [option, colours] : cases) {
    auto parsed = parse_options({option});
    ASSERT_TRUE(std::holds_alternative<LaunchOptions>(parsed)) << option;
    EXPECT_EQ(std::get<LaunchOptions>(parsed).terminal_colours, colours) << option;
  }
  EXPECT_EQ(std::get<LaunchOptions>(parse_options({})).terminal_colours,
            TerminalColours::automatic);
}

// The VGA's 16 text colours (and two between them) in each depth: 256 colours take the cube
// or the grey ramp, whichever is nearer; 16 colours are the VGA's index in ANSI's order,
// bright ones with the aixterm codes.
TEST(TerminalColours, EachVgaColourGetsItsNearestInEveryDepth) {
  struct Case {
    Rgb colour;
    int xterm;                  // nearest of xterm's 16-255
    const char* foreground_16;  // its SGR number as a foreground, 16 colours
    const char* background_16;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x00}, 16, "30", "40"},    // black
      {{0x00, 0x00, 0xAA}, 19, "34", "44"},    // blue
      {{0x00, 0xAA, 0x00}, 34, "32", "42"},    // green
      {{0x00, 0xAA, 0xAA}, 37, "36", "46"},    // cyan
      {{0xAA, 0x00, 0x00}, 124, "31", "41"},   // red
      {{0xAA, 0x00, 0xAA}, 127, "35", "45"},   // magenta
      {{0xAA, 0x55, 0x00}, 130, "33", "43"},   // brown
      {{0xAA, 0xAA, 0xAA}, 248, "37", "47"},   // light grey: grey 168 is nearer than cube 175
      {{0x55, 0x55, 0x55}, 240, "90", "100"},  // dark grey: grey 88
      {{0x55, 0x55, 0xFF}, 63, "94", "104"},   // light blue
      {{0x55, 0xFF, 0x55}, 83, "92", "102"},   // light green
      {{0x55, 0xFF, 0xFF}, 87, "96", "106"},   // light cyan
      {{0xFF, 0x55, 0x55}, 203, "91", "101"},  // light red
      {{0xFF, 0x55, 0xFF}, 207, "95", "105"},  // light magenta
      {{0xFF, 0xFF, 0x55}, 227, "93", "103"},  // yellow
      {{0xFF, 0xFF, 0xFF}, 231, "97", "107"},  // white
      {{0xA0, 0x50, 0x08}, 130, "33", "43"},   // brown a step into a fade
      {{0x28, 0x28, 0x28}, 235, "30", "40"},   // a grey nearer black than dark grey
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b});
    EXPECT_EQ(nearest_xterm_256(c.colour), c.xterm);
    const Rgb other{0x00, 0x00, 0xAA};
    EXPECT_EQ(sgr_colours(c.colour, other, TerminalColours::ansi16),
              std::string("\x1b[") + c.foreground_16 + ";44m");
    EXPECT_EQ(sgr_colours(other, c.colour, TerminalColours::ansi16),
              std::string("\x1b[34;") + c.background_16 + "m");
    EXPECT_EQ(sgr_colours(c.colour, other, TerminalColours::palette256),
              "\x1b[38;5;" + std::to_string(c.xterm) + ";48;5;19m");
  }
  EXPECT_EQ(sgr_colours({0xAA, 0x55, 0x00}, {1, 2, 3}, TerminalColours::truecolor),
            "\x1b[38;2;170;85;0;48;2;1;2;3m");
}

TEST(TerminalLines, TheClosingLineFitsEightyColumnsAndTheSmallTerminalNamesTheProgram) {
  const ProgramHint intro{"intro", [] { return "the show runs by itself to its end, with sound"; }};
  const ProgramHint scroller{"scroller", [] { return "rows 1-25 of 64; Esc leaves"; }};
  const ProgramHint bare{"doorstory", {}};
  EXPECT_EQ(terminal_closing_line(scroller, true),
            "scroller: rows 1-25 of 64; Esc leaves; ended, a key or a click leaves");
  EXPECT_EQ(terminal_closing_line(intro, true), "intro: ended, a key or a click leaves");
  EXPECT_EQ(terminal_closing_line(bare, true), "doorstory; ended, a key or a click leaves");
  EXPECT_EQ(terminal_closing_line(intro, false),
            "intro: the show runs by itself to its end, with sound");
  const ProgramHint wordy{"storyview", [] { return std::string(90, 'x'); }};
  EXPECT_EQ(terminal_closing_line(wordy, false), "");
  for (const ProgramHint* h : {&intro, &scroller, &bare, &wordy})
    for (bool waiting : {false, true})
      EXPECT_LE(terminal_closing_line(*h, waiting).size(), 80u) << h->name;
  EXPECT_EQ(terminal_too_small_line("scroller", 80, 24),
            "scroller: this terminal is 80x24; the screen needs 80x25, please enlarge it.");
}

namespace {

// Yellow on blue in the first cell, the rest of the screen black.
void program_in_yellow_on_blue() {
  machine().write8(0xB8000, 'Q');
  machine().write8(0xB8001, 0x1E);
}

// What the terminal front-end writes for that program on a pseudo-terminal of the given size
// with COLORTERM and TERM set so (an empty COLORTERM: unset).
std::string terminal_output(const char* colorterm, const char* term, const char* colors,
                            unsigned short rows) {
  int master = -1;
  winsize size{};
  size.ws_row = rows;
  size.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    if (*colorterm != 0)
      setenv("COLORTERM", colorterm, 1);
    else
      unsetenv("COLORTERM");
    setenv("TERM", term, 1);
    ProgramInfo program{"colourprobe", "a screen in two colours", {}, program_in_yellow_on_blue};
    _exit(launch(program, {"--display=terminal", "--audio=none", "--clock=sim", "--exit-at-end",
                           std::string("--colors=") + colors}));
  }
  std::string seen = read_until_closed(master, std::chrono::seconds(20));
  if (waitpid(pid, nullptr, WNOHANG) == 0) kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return seen;
}

}  // namespace

// The whole front-end on a pseudo-terminal: the colours it sends follow COLORTERM, TERM and
// --colors, and a terminal one row short gets the program's own name in its one line.
TEST(TerminalColours, TheFrontEndSendsTheColoursTheTerminalTakes) {
  struct Case {
    const char* colorterm;
    const char* term;
    const char* colors;
    unsigned short rows;
    std::string sent;
    const char* never;  // a sequence of another depth
  };
  const Case cases[] = {
      {"", "xterm", "auto", 25, "\x1b[93;44mQ", "\x1b[38;"},
      {"", "xterm-256color", "auto", 25, "\x1b[38;5;227;48;5;19mQ", "\x1b[38;2;"},
      {"truecolor", "xterm", "auto", 25, "\x1b[38;2;255;255;85;48;2;0;0;170mQ", "\x1b[38;5;"},
      {"truecolor", "xterm-256color", "16", 25, "\x1b[93;44mQ", "\x1b[38;"},
      {"", "xterm", "truecolor", 25, "\x1b[38;2;255;255;85;48;2;0;0;170mQ", "\x1b[38;5;"},
      {"", "xterm", "auto", 24,
       "colourprobe: this terminal is 80x24; the screen needs 80x25, please enlarge it.", "Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "COLORTERM=" << c.colorterm << " TERM=" << c.term
                                    << " --colors=" << c.colors << " rows " << c.rows);
    const std::string out = terminal_output(c.colorterm, c.term, c.colors, c.rows);
    EXPECT_NE(out.find(c.sent), std::string::npos) << out.substr(0, 300);
    EXPECT_EQ(out.find(c.never), std::string::npos) << out.substr(0, 300);
  }
}
