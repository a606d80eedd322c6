// The launcher run in-process: options and their errors, --help, the DOS environment, exit
// codes, stalls, the program's standard output, the screen dumps.
#include "host/launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/blaster_choice.h"
#include "host/options.h"
#include "host/png_writer.h"
#include "host/vga_render.h"
#include "platform/chips/vga.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"
#include "platform/services/dos_process.h"
#include "tests/support/scratch_dir.h"

namespace {

// The program under test is a plain function pointer, which cannot capture anything, so a test
// passes values in and out through globals like this one. Set it before launch(); it keeps its
// value from one test to the next.
int halt_code = 0;
std::string seen_blaster;

// Ends through halt() with the code the test chose, so launch() has to carry that number back as
// its own result.
void main_that_halts() {
  halt(halt_code);
}
void main_that_returns() {}
// Stands in for a machine that finds nothing left to wait for. The text in the exception is what
// the launcher should print after "stopped:".
void main_that_stalls() {
  throw MachineStalled{"the program waits for input that never comes"};
}
void main_that_writes() {
  writeln_stdout("Unable to reset DSP.");
  halt(0);
}
std::string seen_tail;
// DOS keeps the command tail in the program segment prefix: a length byte at offset 80h, then the
// characters from 81h on. The length is read first and sizes the string, and the '?' fillers are
// then overwritten one by one. For " /L" the byte is 3 and the characters lie at 81h to 83h.
void main_that_reads_its_command_tail() {
  const std::uint32_t at = FarPtr{0x80, PSP_SEGMENT}.linear();
  seen_tail.assign(machine().read8(at), '?');
  for (std::size_t i = 0; i < seen_tail.size(); ++i)
    seen_tail[i] = static_cast<char>(machine().read8(at + 1 + static_cast<std::uint32_t>(i)));
}
// Reads the variable as the DOS program sees it, not as the host has it. The fallback text keeps
// an unset variable apart from an empty one.
void main_that_reads_blaster() {
  seen_blaster = dos_getenv("BLASTER").value_or("(unset)");
}
// Writes straight into text memory at B8000h, two bytes to a cell: character, then attribute. The
// characters repeat after 26 cells and the attributes after 127, so a pair comes back only after
// 26 * 127 = 3302 cells, more than the screen has, and a shifted or swapped dump cannot match.
// Attributes stop at 7Eh, which leaves the top bit clear.
void main_that_fills_the_screen() {
  for (int i = 0; i < TEXT_CELLS; ++i) {
    machine().write8(0xB8000 + i * 2, static_cast<std::uint8_t>('A' + i % 26));
    machine().write8(0xB8000 + i * 2 + 1, static_cast<std::uint8_t>(i % 0x7F));
  }
}

// The name given here is the prefix the tests expect on the host's messages, as in "probe: unknown
// option". Tests that need declared devices or release files fill those fields in afterwards.
ProgramInfo program(void (*main)()) {
  return ProgramInfo{"probe", "a test program", {}, main};
}

// Keeps a run free of window, sound device and real waiting, so the tests need nothing from the
// host and simulated time passes at once.
const std::vector<std::string> QUIET = {"--display=none", "--clock=sim", "--audio=none"};

// The test's own options come after the fixed ones. That order matters for "--": whatever follows
// it belongs to the program, so the host options have to stand before it.
std::vector<std::string> quiet(std::vector<std::string> more) {
  std::vector<std::string> all = QUIET;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

}  // namespace

// Each case is a whole launch, so this covers the parser and also the way the launcher prints its
// errors and picks the exit code.
TEST(LauncherOptions, UnknownOptionsAndBadValuesGiveOneLineAndExitCodeTwo) {
  // The second string has to occur somewhere in the output, so some entries give only the part
  // that matters. Several values sit just past a limit: --scale takes 1 to 16 and is tried with 0
  // and 17, and a script may run for a day, 86400 seconds, and is tried with 86401.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--colour=red", "probe: unknown option --colour (see --help)"},
      {"scroller", "probe: unexpected argument \"scroller\""},
      {"--display=tv", "probe: --display=tv: expected window, terminal or none"},
      {"--display", "probe: --display needs a value: window|terminal|none"},
      {"--mouse", "probe: --mouse needs a value: SCRIPT|none"},
      {"--help=1", "probe: --help takes no value"},
      {"--audio=wav:", "probe: --audio=wav:: expected device, none or wav:FILE"},
      {"--clock=fast", "probe: --clock=fast: expected real or sim"},
      {"--audio=loud", "probe: --audio=loud: expected device, none or wav:FILE"},
      {"--sb=5.00", "probe: --sb=5.00: expected none, 1.05, 2.00, 2.01, 3.02 or 4.05"},
      {"--blaster=A220 I5 Q1", "probe: --blaster=A220 I5 Q1: unknown field Q1"},
      {"--blaster=A999", "probe: --blaster=A999: A takes a port in hex"},
      {"--blaster=A220 I99", "I takes an IRQ from 2 to 15, not I99"},
      {"--blaster=D4", "probe: --blaster=D4: D takes an 8-bit DMA channel from 0 to 3, not D4"},
      {"--blaster=H8", "probe: --blaster=H8: H takes a DMA channel from 0 to 7, not H8"},
      {"--blaster=T0", "probe: --blaster=T0: T takes a card type from 1 to 9, not T0"},
      {"--blaster=A220 Pzz", "probe: --blaster=A220 Pzz: bad field Pzz"},
      {"--blaster= ", "probe: --blaster= : empty settings"},
      {"--ems=100", "probe: --ems=100: expected KiB as a multiple of 16"},
      {"--ems=-16", "expected KiB as a multiple of 16"},
      {"--mem=1000", "probe: --mem=1000: expected KiB from 0 to 576"},
      {"--mem=lots", "expected KiB from 0 to 576"},
      {"--scale=0", "probe: --scale=0: expected a whole number 1-16"},
      {"--scale=17", "probe: --scale=17: expected a whole number 1-16"},
      {"--aspect=wide", "expected crt or square"},
      {"--dir=/no/such/folder", "probe: --dir=/no/such/folder: no such folder"},
      {"--fullscreen=yes", "probe: --fullscreen takes no value"},
      {"--fit=stretch", "probe: --fit=stretch: expected integer or smooth"},
      {"--renderer=vulkan", "probe: --renderer=vulkan: expected auto, gpu or software"},
      {"--exit-at-end=1", "probe: --exit-at-end takes no value"},
      {"--colors=88", "probe: --colors=88: expected auto, truecolor, 256 or 16"},
      {"--keys=Down; Dwn", "probe: --keys: step 2 (\"Dwn\"): unknown key"},
      {"--mouse=move 0,0", "probe: --mouse: step 1 (\"move 0,0\"): text cells run"},
      {"--keys=@/no/such/script", "probe: --keys: cannot read the script file /no/such/script"},
      {"--keys=gap 999999999s; Down Down",
       "probe: --keys: step 2 (\"Down Down\"): the script "
       "runs past a day of virtual time"},
      {"--mouse=wait 86401s; click", "probe: --mouse: step 1 (\"wait 86401s\"): the script runs"},
      {"--keys=@/tmp", "probe: --keys: cannot read the script file /tmp"},
      {"--mouse=@/dev/zero", "probe: --mouse: the script file /dev/zero is not a regular file"},
      {"--dump-screen=", "probe: --dump-screen=: expected a file name"},
      {"--dump-cells=", "probe: --dump-cells=: expected a file name"},
      {"--dump-at=soon", "probe: --dump-at=soon: expected a time such as 2s or 500ms"},
      {"--dump-at=", "probe: --dump-at=: expected one time or more"},
      {"--fossil=com1", "probe: --fossil=com1: expected listen:ADDR:PORT, fd:N, stdio or none"},
      {"--fossil=listen:127.0.0.1", "probe: --fossil=listen:127.0.0.1: listen: takes ADDR:PORT"},
      {"--date-time=2026-02-30T00:00:00", "expected YYYY-MM-DDTHH:MM:SS, years 1980-2099"},
      {"--date-time=2026-12-24", "expected YYYY-MM-DDTHH:MM:SS"},
      {"--desqview=yes", "probe: --desqview takes no value"},
  };
  // The program used here would return 0 if it ran, so a 2 can only come from the refused option.
  for (const auto& [option, message] : cases) {
    testing::internal::CaptureStderr();
    int code = launch(program(main_that_returns), quiet({option}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2) << option;
    EXPECT_NE(err.find(message), std::string::npos) << option << " -> " << err;
    // Exactly one line end: an error must not bring the help text or a second message with it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

// DOS has room for 126 characters of a command tail, the blank before the words counted: a
// longer command line after -- is refused whole rather than cut at some letter.
TEST(LauncherOptions, TheProgramsCommandLineMustFitTheCommandTail) {
  // 2 + 120 + 3 = 125 characters. With the blank that DOS puts in front, that is the full 126.
  const std::string fits = "/D" + std::string(120, 'x') + " /L";  // 125 characters
  // Cleared before each launch, so that what is found afterwards was written by that run and not
  // left from an earlier one.
  seen_tail.clear();
  EXPECT_EQ(launch(program(main_that_reads_its_command_tail), quiet({"--", fits})), 0);
  EXPECT_EQ(seen_tail, " " + fits) << "all of it reaches the program";
  seen_tail.clear();
  testing::internal::CaptureStderr();
  // The words after -- are joined with a blank, so the extra "x" adds two characters: 125 + 1 + 1
  // = 127.
  int code = launch(program(main_that_reads_its_command_tail), quiet({"--", fits, "x"}));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(seen_tail.empty()) << "the program never ran";
  EXPECT_NE(err.find("probe: the program's command line after -- has 127 characters; DOS hands "
                     "a program at most 125"),
            std::string::npos)
      << err;
}

// The options are matched together with their value lists, so a changed choice in the help text
// fails here as well as a missing option.
TEST(LauncherOptions, HelpListsEveryOptionWithItsDefaultAndTheSummary) {
  ProgramInfo p = program(main_that_returns);
  // Declaring only the keyboard makes the help mark devices such as sound as not used by this
  // program, which the last check looks for.
  p.uses = USES_KEYBOARD;
  testing::internal::CaptureStdout();
  // Passed without the quiet options: --help alone has to print and return 0 without needing a
  // display or a sound card.
  int code = launch(p, {"--help"});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("probe - a test program"), std::string::npos);
  for (const char* option :
       {"--display=window|terminal|none", "--audio=device|none|wav:FILE", "--clock=real|sim",
        "--dir=PATH", "--sb=none|1.05|2.00|2.01|3.02|4.05", "--blaster=SETTINGS", "--ems=KIB",
        "--mem=KIB", "--keys=SCRIPT", "--mouse=SCRIPT|none", "--dump-screen=FILE.png",
        "--dump-cells=FILE.bin", "--scale=N", "--aspect=crt|square", "--fullscreen", "--help",
        "--fossil=listen:ADDR:PORT|fd:N|stdio|none", "--date-time=YYYY-MM-DDTHH:MM:SS",
        "--desqview"})
    EXPECT_NE(out.find(option), std::string::npos) << option;
  EXPECT_NE(out.find("A220 I5 D1 H5 T6 for 4.05"), std::string::npos);
  EXPECT_NE(out.find("(default: 4096)"), std::string::npos);
  EXPECT_NE(out.find("probe does not use it"), std::string::npos);  // --audio for this one
}

// parse_options() gives back either the parsed options or an error, so the test first asserts
// which of the two it holds before taking it out.
TEST(LauncherOptions, DefaultsAreTheDocumentedOnes) {
  auto parsed = parse_options({});
  ASSERT_TRUE(std::holds_alternative<LaunchOptions>(parsed));
  const LaunchOptions& o = std::get<LaunchOptions>(parsed);
  EXPECT_EQ(o.display, DisplayKind::automatic);
  EXPECT_EQ(o.audio, AudioKind::device);
  EXPECT_EQ(o.clock, ClockKind::real);
  EXPECT_EQ(o.dir, ".");
  ASSERT_NE(o.sb, nullptr);
  // The version holds the major number in the high byte and the minor in the low one: 4.05 is
  // 0x0405, and 2.01 below is 0x0201.
  EXPECT_EQ(o.sb->version, 0x0405);
  EXPECT_EQ(o.blaster, "A220 I5 D1 H5 T6");
  EXPECT_EQ(o.ems_kib, 4096u);
  EXPECT_EQ(o.heap_kib, 512u);
  EXPECT_EQ(o.window.aspect, Aspect::crt);
  EXPECT_FALSE(o.window.smooth);
  EXPECT_EQ(o.window.renderer, WindowRenderer::automatic);
  EXPECT_FALSE(o.exit_at_end);
  EXPECT_FALSE(o.dir_given);
  // "--name value" works as well as "--name=value".
  auto spaced = parse_options({"--blaster", "A240 I7 D3 H7 T4", "--sb=2.01", "--ems=0"});
  ASSERT_TRUE(std::holds_alternative<LaunchOptions>(spaced));
  const LaunchOptions& s = std::get<LaunchOptions>(spaced);
  // The settings line is also taken apart into numbers for the card itself. A is read as hex, so
  // A240 becomes 0x240, while I, D and H give the IRQ, the 8-bit and the 16-bit DMA channel.
  EXPECT_EQ(s.card.port, 0x240);
  EXPECT_EQ(s.card.irq, 7);
  EXPECT_EQ(s.card.dma8, 3);
  EXPECT_EQ(s.card.dma16, 7);
  ASSERT_NE(s.sb, nullptr);
  EXPECT_EQ(s.sb->version, 0x0201);
  EXPECT_EQ(s.ems_kib, 0u);
}

TEST(LauncherOptions, WithoutBlasterTheChosenCardsUsualLineIsTaken) {
  // Only the 16 has a 16-bit channel: an H on an older card would send it to a DMA it lacks.
  struct Case {
    const char* sb;
    const char* blaster;
  };
  for (const Case& c : {Case{"--sb=4.05", "A220 I5 D1 H5 T6"}, Case{"--sb=3.02", "A220 I5 D1 T4"},
                        Case{"--sb=2.01", "A220 I5 D1 T3"}, Case{"--sb=2.00", "A220 I7 D1 T3"},
                        Case{"--sb=1.05", "A220 I7 D1 T1"}}) {
    auto parsed = parse_options({c.sb});
    ASSERT_TRUE(std::holds_alternative<LaunchOptions>(parsed)) << c.sb;
    const LaunchOptions& o = std::get<LaunchOptions>(parsed);
    EXPECT_EQ(o.blaster, c.blaster) << c.sb;
    // Takes the IRQ digit out of the expected line: in "A220 I5" position 6 is '5', which gives 5.
    // This relies on a three-digit port and a one-digit IRQ, as all the lines in this table have.
    EXPECT_EQ(o.card.irq, c.blaster[6] - '0') << c.sb;
  }
  // A line given by the user is kept as it stands, H field included, even though the 3.02 card's
  // usual line has none and --sb comes after it.
  auto given = parse_options({"--blaster=A240 I7 D3 H7 T4", "--sb=3.02"});
  EXPECT_EQ(std::get<LaunchOptions>(given).blaster, "A240 I7 D3 H7 T4");
}

// A card model is one row of the card's table: --sb, its error and --help follow it.
TEST(LauncherOptions, EveryCardModelIsAChoiceOfSb) {
  ProgramInfo p = program(main_that_returns);
  testing::internal::CaptureStdout();
  launch(p, {"--help"});
  std::string help = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStderr();
  // 9.99 is in no row of the table, so the error it causes has to list the valid choices, which
  // the loop then looks through.
  launch(p, quiet({"--sb=9.99"}));
  std::string error = testing::internal::GetCapturedStderr();
  for (const SbModel& model : SB_MODELS) {
    auto parsed = parse_options({"--sb=" + std::string(model.name)});
    ASSERT_TRUE(std::holds_alternative<LaunchOptions>(parsed)) << model.name;
    const LaunchOptions& o = std::get<LaunchOptions>(parsed);
    // Compares addresses: the options point at the table's own row and hold no copy of it.
    EXPECT_EQ(o.sb, &model);
    EXPECT_EQ(o.blaster, model.blaster);
    // The help writes the choices as "none|1.05|2.00", with none in front, so a bar comes before
    // every model's name. Searching with the bar keeps a version number elsewhere in the help from
    // counting.
    EXPECT_NE(help.find("|" + std::string(model.name)), std::string::npos) << model.name;
    EXPECT_NE(help.find(std::string(model.blaster) + " for " + std::string(model.name)),
              std::string::npos)
        << model.name;
    // In the error the choices are separated by blanks, as in "none, 1.05, 2.00", hence the
    // leading blank here.
    EXPECT_NE(error.find(" " + std::string(model.name)), std::string::npos) << model.name;
  }
  // No card is a null pointer, so code that uses the chosen model has to test for it first.
  auto none = parse_options({"--sb=none"});
  EXPECT_EQ(std::get<LaunchOptions>(none).sb, nullptr);
}

// "none" is a word of its own here and is not read as a mouse script. Without the option the
// driver is present.
TEST(LauncherOptions, MouseNoneMeansNoDriver) {
  auto parsed = parse_options({"--mouse=none"});
  ASSERT_TRUE(std::holds_alternative<LaunchOptions>(parsed));
  EXPECT_FALSE(std::get<LaunchOptions>(parsed).mouse_driver);
  EXPECT_TRUE(std::get<LaunchOptions>(parse_options({})).mouse_driver);
}

TEST(Launcher, BlasterComesFromTheHostEnvironmentElseFromTheOption) {
  const char* saved = std::getenv("BLASTER");
  // Copied at once, because the pointer from getenv() need not stay valid once the environment is
  // changed below.
  std::string saved_value = saved ? saved : "";
  unsetenv("BLASTER");
  EXPECT_EQ(launch(program(main_that_reads_blaster), quiet({})), 0);
  EXPECT_EQ(seen_blaster, "A220 I5 D1 H5 T6");
  EXPECT_EQ(launch(program(main_that_reads_blaster), quiet({"--blaster=A240 I7 D3 H7 T4"})), 0);
  EXPECT_EQ(seen_blaster, "A240 I7 D3 H7 T4");
  // From here on the host's variable and the option disagree, and the program must see the host's
  // line.
  setenv("BLASTER", "A260 I10 D0 T2", 1);
  EXPECT_EQ(launch(program(main_that_reads_blaster), quiet({"--blaster=A240 I7 D3 H7 T4"})), 0);
  EXPECT_EQ(seen_blaster, "A260 I10 D0 T2");
  // A variable that was not set is removed again rather than set to an empty string, which later
  // tests could tell apart.
  if (saved)
    setenv("BLASTER", saved_value.c_str(), 1);
  else
    unsetenv("BLASTER");
}

// The environment's BLASTER wins; a note only where it names other port, IRQ or DMA settings.
TEST(Launcher, ABlasterThatOverridesTheCardIsNamed) {
  // A null host stands for a BLASTER that is not set in the environment. choose_blaster() takes
  // both lines as arguments, so these cases leave the real environment alone.
  struct Case {
    const char* host;
    const char* card;
    bool note;
  };
  // Letter case and the T field do not count as a difference: "a220 i5 d1 h5 t4" passes silently
  // beside the card's T6. Another port or IRQ brings the note, and so does a line that cannot be
  // read as settings.
  for (const Case& c : {Case{nullptr, "A220 I5 D1 H5 T6", false},
                        Case{"A220 I5 D1 H5 T6", "A220 I5 D1 H5 T6", false},
                        Case{"a220 i5 d1 h5 t4", "A220 I5 D1 H5 T6", false},  // type only
                        Case{"A260 I5 D1", "A220 I5 D1 H5 T6", true},
                        Case{"A220 I7 D1 H5", "A220 I5 D1 H5 T6", true},
                        Case{"garbage", "A220 I5 D1 H5 T6", true}}) {
    BlasterChoice choice = choose_blaster("intro", c.host, c.card);
    // The host's line is passed on unchanged, even "garbage" or lower case. The note only tells
    // the user and does not alter the choice.
    EXPECT_EQ(choice.line, c.host != nullptr ? c.host : c.card);
    EXPECT_EQ(choice.note.has_value(), c.note) << (c.host ? c.host : "(unset)");
    if (choice.note) {
      EXPECT_EQ(*choice.note, std::string("intro: BLASTER=\"") + c.host +
                                  "\" from the environment wins over the card's \"" + c.card +
                                  "\" (unset BLASTER to use --blaster)");
    }
  }
}

// Three ways to end are told apart: halt() hands over its own code, a plain return from main
// counts as 0, and a stall gives 3 with its reason on standard error.
TEST(Launcher, ExitCodesComeFromHaltAndAStallIsReported) {
  halt_code = 7;
  EXPECT_EQ(launch(program(main_that_halts), quiet({})), 7);
  EXPECT_EQ(launch(program(main_that_returns), quiet({})), 0);
  testing::internal::CaptureStderr();
  int code = launch(program(main_that_stalls), quiet({}));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 3);
  EXPECT_NE(err.find("probe: stopped: the program waits for input"), std::string::npos) << err;
}

// A sound file that could not be written fails the run, with its reason, though the program
// itself ended well; a program's own failure keeps its code.
TEST(Launcher, AWavFileThatCannotBeWrittenFailsTheRun) {
  // /dev/full can be opened, but writes to it fail with "no space left", which tests a failing
  // write without filling a disk.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::string> to_full = {"--display=none", "--clock=sim",
                                            "--audio=wav:/dev/full"};
  testing::internal::CaptureStderr();
  const int code = launch(program(main_that_returns), to_full);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "probe: --audio: cannot write /dev/full: No space left on device\n");
  // Both failures at once: the program's 7 must win over the 1 for the sound file, while the
  // message about the file still appears.
  halt_code = 7;
  testing::internal::CaptureStderr();
  EXPECT_EQ(launch(program(main_that_halts), to_full), 7);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot write /dev/full"), std::string::npos) << err;
  // The counter-check: /dev/null is a device file too but accepts the writes, so the run succeeds.
  // It is the failed write that counts, not the kind of file.
  EXPECT_EQ(launch(program(main_that_returns),
                   {"--display=none", "--clock=sim", "--audio=wav:/dev/null"}),
            0);
}

TEST(Launcher, HooksSeeTheMachineAndTheExitCode) {
  halt_code = 5;
  bool started = false;
  // A value the program does not return, so a hook that was not called shows up as -1 instead of
  // 5.
  int seen = -1;
  LaunchHooks hooks;
  hooks.on_start = [&](Pc& pc) {
    Machine& m = pc.machine;
    started = m.config().clock == ClockKind::sim;
  };
  // The exit hook has to run although the program left through halt() and did not return from its
  // main, and it gets the same code that launch() returns.
  hooks.on_exit = [&](Pc&, int code) { seen = code; };
  EXPECT_EQ(launch(program(main_that_halts), quiet({}), hooks), 5);
  EXPECT_TRUE(started);
  EXPECT_EQ(seen, 5);
}

// With no screen to show it, what the program writes to DOS's standard output goes to the host's.
// The host sees a plain newline at the end of the line, with no carriage return.
TEST(Launcher, StandardOutputReachesTheHostWithoutAScreen) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(launch(program(main_that_writes), quiet({})), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Unable to reset DSP.\n");
}

TEST(Launcher, DumpsTheCellsAndTheScreenAtExit) {
  ScratchDir dir("launcher");
  auto cells = dir.path() / "cells.bin", png = dir.path() / "screen.png";
  std::vector<std::uint8_t> expected_png;
  LaunchHooks hooks;
  // The expected picture is drawn inside the exit hook, while the machine still exists, from its
  // view and its time at that moment. render_vga() takes the time as an input, so a picture made
  // for another moment might differ.
  hooks.on_exit = [&](Pc& pc, int) {
    Machine& m = pc.machine;
    Image image;
    render_vga(vga_view(pc), m.now(), image);
    expected_png = encode_png(image.width, image.height, image.rgb);
  };
  EXPECT_EQ(
      launch(program(main_that_fills_the_screen),
             quiet({"--dump-cells=" + cells.string(), "--dump-screen=" + png.string()}), hooks),
      0);
  std::ifstream in(cells, std::ios::binary);
  std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)), {});
  // 80 * 25 cells of two bytes each.
  ASSERT_EQ(got.size(), 4000u);
  EXPECT_EQ(got[0], 'A');
  // Cell 27 has its character at byte 54 and its attribute at byte 55: 27 % 26 = 1 gives 'B', and
  // 27 % 127 stays 27. A cell past the first 26 shows that the two patterns run independently.
  EXPECT_EQ(got[2 * 27], 'B');
  EXPECT_EQ(got[2 * 27 + 1], 27);
  std::ifstream pin(png, std::ios::binary);
  std::vector<std::uint8_t> png_bytes((std::istreambuf_iterator<char>(pin)), {});
  // The files are compared byte for byte, so the launcher must use the same drawing and the same
  // PNG encoding as the hook above.
  EXPECT_EQ(png_bytes, expected_png);
}

TEST(Launcher, WithoutDisplayOrTerminalItRunsWithoutAScreenAndSaysSo) {
  // With a terminal on both standard input and output the launcher would have a place to show the
  // screen, and the case tested here could not arise.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "run from a terminal";
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  testing::internal::CaptureStderr();
  // The quiet options are not used because they name --display=none. The automatic choice has to
  // find out for itself that there is neither display nor terminal.
  int code = launch(program(main_that_returns), {"--clock=sim", "--audio=none"});
  std::string err = testing::internal::GetCapturedStderr();
  // The environment is put back before the checks, so the tests that follow find the display
  // settings again whatever the result is here.
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err,
            "probe: no display and no terminal here, running without a screen "
            "(--display=none)\n");
}

namespace {
// Function 0 of BIOS interrupt 16h returns only when a key is there, so this program ends only if
// one arrives.
void main_that_reads_a_key() {
  Regs r;
  r.ax = 0x0000;  // BIOS: wait for a key
  machine().int86(0x16, r);
}
// The error number for the next program run, set by the test before each launch in the same way as
// halt_code.
int run_error_to_raise = 0;
void main_with_a_run_error() {
  run_error(run_error_to_raise);
}
}  // namespace

// With no screen and no script nobody can ever type: the real clock stops as the sim does.
TEST(Launcher, AKeyWaitWithNoScreenAndNoScriptStopsInTheRealClockToo) {
  // The quiet options do not fit here, since they ask for the simulated clock and this is about
  // the real one.
  testing::internal::CaptureStderr();
  int code =
      launch(program(main_that_reads_a_key), {"--display=none", "--clock=real", "--audio=none"});
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 3);
  EXPECT_EQ(err,
            "probe: stopped: the program waits for input that no script or device will give\n");
  // A script is input to come: the same wait then ends with the key.
  EXPECT_EQ(launch(program(main_that_reads_a_key),
                   {"--display=none", "--clock=real", "--audio=none", "--keys=wait 10ms; Esc"}),
            0);
}

// Beside DOS's "Runtime error N." the host says on stderr what happened in its own terms.
TEST(Launcher, ARunTimeErrorGetsAHostLineNamingTheMissingReleaseFile) {
  // The process id in the name keeps test processes running side by side out of each other's
  // folder.
  auto dir =
      std::filesystem::temp_directory_path() / ("quern_run_error_" + std::to_string(getpid()));
  // A leftover folder could still hold song.s3m, and then the first case would not find the file
  // missing.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ProgramInfo p = program(main_with_a_run_error);
  p.release_files = {"SONG.S3M"};
  struct Case {
    int error;
    bool file_there;
    std::string line;
  };
  // The order matters: the first case needs the folder empty, and the second puts in a file that
  // stays there. Error 2 is DOS's "file not found" and gets the line naming the release file; 100
  // is a failed read and gets the general explanation.
  const Case cases[] = {
      {2, false,
       "probe: SONG.S3M not found in " + dir.string() + " (the DOS current directory; see --dir)"},
      {100, true,
       "probe: run-time error 100: a file was shorter than the program expected (read past "
       "its end) (DOS current directory " +
           dir.string() + ")"},
  };
  for (const Case& c : cases) {
    // Written in lower case while the release list has capitals, as DOS names do not depend on
    // case. The temporary stream is closed at the end of the statement, so the file is complete
    // before the launch.
    if (c.file_there) std::ofstream(dir / "song.s3m") << "x";
    run_error_to_raise = c.error;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = launch(p, quiet({"--dir=" + dir.string()}));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // The run-time error's number is also the exit code, as for a DOS program that stops with one.
    EXPECT_EQ(code, c.error);
    EXPECT_EQ(out, "Runtime error " + std::to_string(c.error) + ".\n");
    // Compared whole, so the host adds this one line and nothing else. The program's own "Runtime
    // error" text stays on standard output.
    EXPECT_EQ(err, c.line + "\n");
  }
  std::filesystem::remove_all(dir);
}
