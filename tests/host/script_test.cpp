// Input scripts: the syntax as a table of scripts and the actions they give, the errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/input_script.h"
#include "host/pc_keys.h"
#include "platform/services/mouse.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_machine.h"

namespace {

// Expected times are written as a count times this unit. Unless a script sets another gap, each
// action comes 50 ms after the one before, which is where the 50, 100, 150 series in the tables
// comes from.
constexpr VirtualTime MS = NS_PER_MS;

// An ascii of 0 stands for a key that types no character, such as an arrow or Alt+X, so the scan
// code alone tells it apart.
ScriptAction key_at(VirtualTime t, std::uint8_t scan, std::uint8_t ascii) {
  ScriptAction a;
  a.time = t;
  a.kind = ScriptAction::Kind::key;
  a.key = {scan, ascii};
  return a;
}

// x and y are driver units, not text cells, and buttons is the whole state held after the action,
// not a change to it.
ScriptAction mouse_at(VirtualTime t, std::uint16_t x, std::uint16_t y, std::uint8_t buttons) {
  ScriptAction a;
  a.time = t;
  a.kind = ScriptAction::Kind::mouse;
  a.x = x;
  a.y = y;
  a.buttons = buttons;
  return a;
}

// The whole list is compared, so the order of the actions counts as well as their times.
struct KeyCase {
  const char* script;
  std::vector<ScriptAction> expected;
};

}  // namespace

// Each key moves the script's clock on by the gap in force, and a wait adds to that. In the first
// case PgDn falls at 600 ms, the clock goes to 650, and "wait 1s" puts Esc at 1650.
TEST(KeyScript, ParsesNamesCharactersTextAndWaits) {
  // A new gap counts only from the next key on: in "gap 0; Down Down; gap 10ms; Up; Up" the first
  // Up still falls at 0, and the second at 10 ms. Names match in any case, spaces and newlines
  // separate keys as semicolons do, and inside quotes a semicolon is a character to type.
  const std::vector<KeyCase> cases = {
      {"wait 500ms; Down; Down; PgDn; wait 1s; Esc",
       {key_at(500 * MS, 0x50, 0), key_at(550 * MS, 0x50, 0), key_at(600 * MS, 0x51, 0),
        key_at(1650 * MS, 0x01, 0x1B)}},
      {"up DOWN left Right",
       {key_at(0, 0x48, 0), key_at(50 * MS, 0x50, 0), key_at(100 * MS, 0x4B, 0),
        key_at(150 * MS, 0x4D, 0)}},
      {"PgUp Home End Ins Del",
       {key_at(0, 0x49, 0), key_at(50 * MS, 0x47, 0), key_at(100 * MS, 0x4F, 0),
        key_at(150 * MS, 0x52, 0), key_at(200 * MS, 0x53, 0)}},
      {"Enter Space Tab Backspace",
       {key_at(0, 0x1C, 0x0D), key_at(50 * MS, 0x39, 0x20), key_at(100 * MS, 0x0F, 0x09),
        key_at(150 * MS, 0x0E, 0x08)}},
      {"F1 F10 F11 F12",
       {key_at(0, 0x3B, 0), key_at(50 * MS, 0x44, 0), key_at(100 * MS, 0x57, 0),
        key_at(150 * MS, 0x58, 0)}},
      // Capital H types the same code as Up's scan code, but it is the H key with Shift.
      {"H q 1 ?",
       {key_at(0, 0x23, 'H'), key_at(50 * MS, 0x10, 'q'), key_at(100 * MS, 0x02, '1'),
        key_at(150 * MS, 0x35, '?')}},
      {"\"a;b \\\"\"",
       {key_at(0, 0x1E, 'a'), key_at(50 * MS, 0x27, ';'), key_at(100 * MS, 0x30, 'b'),
        key_at(150 * MS, 0x39, ' '), key_at(200 * MS, 0x28, '"')}},
      {"Ctrl+C Alt+X Alt+]",
       {key_at(0, 0x2E, 0x03), key_at(50 * MS, 0x2D, 0), key_at(100 * MS, 0x1B, 0)}},
      {"gap 0; Down Down; gap 10ms; Up; Up",
       {key_at(0, 0x50, 0), key_at(0, 0x50, 0), key_at(0, 0x48, 0), key_at(10 * MS, 0x48, 0)}},
      {"wait 1.5s\nEsc # the end\n\n", {key_at(1500 * MS, 0x01, 0x1B)}},
      {"wait 0.001s; wait 2 ms; Esc", {key_at(3 * MS, 0x01, 0x1B)}},
      {"wait 86400s; Esc", {key_at(86400 * 1000 * MS, 0x01, 0x1B)}},  // a day is still in time
      {"", {}},
  };
  for (const KeyCase& c : cases) {
    std::vector<ScriptAction> got;
    // An empty optional means success, and an empty script is a success with no actions.
    auto error = parse_key_script(c.script, got);
    EXPECT_FALSE(error) << c.script << ": " << error.value_or("");
    EXPECT_EQ(got, c.expected) << c.script;
  }
}

TEST(KeyScript, BadScriptsGiveOneLineNamingTheStep) {
  // A huge gap is accepted by itself; the step that spends it is refused, hence step 2. The quoted
  // text has 19 characters, and 19 gaps of about 10^18 ns make 1.9 * 10^19, more than 2^64 (about
  // 1.8 * 10^19). Exactly 86400 s is still allowed, but 1 ms more is not.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Down; Dwn", "step 2 (\"Dwn\"): unknown key \"Dwn\""},
      {"wait", "step 1 (\"wait\"): wait needs a duration"},
      {"wait 500", "wait needs a duration"},
      {"wait 5x", "wait needs a duration"},
      {"wait -1s", "wait needs a duration"},
      {"gap soon", "gap needs a duration"},
      {"Up; \"open text", "step 2: the text starting at \"open text has no closing quote"},
      {"Ctrl+1", "Ctrl+ takes a letter"},
      {"Alt+=", "Alt+ takes a letter"},
      // Times add up in 64 bits; a script that runs past a day is refused before they can
      // wrap round and reorder its actions.
      {"gap 999999999s; Down Down", "step 2 (\"Down Down\"): the script runs past a day"},
      {"gap 999999999s; \"twenty characters..\"",
       "step 2 (\"\"twenty characters..\"\"): the "
       "script runs past a day"},
      {"wait 86400s; wait 1ms", "step 2 (\"wait 1ms\"): the script runs past a day"},
      {"wait 999999999s; wait 999999999s", "step 1 (\"wait 999999999s\"): the script runs past"},
  };
  for (auto [script, message] : cases) {
    std::vector<ScriptAction> got;
    auto error = parse_key_script(script, got);
    // The lines below dereference the error, so the test has to stop here if there is none.
    ASSERT_TRUE(error) << script;
    EXPECT_NE(error->find(message), std::string::npos) << script << " -> " << *error;
    EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
  }
}

// A cell becomes the units of its top left corner, eight to a cell: 80,25 gives (80 - 1) * 8 = 632
// and (25 - 1) * 8 = 192. With "units" the numbers are taken as they are.
TEST(MouseScript, MovesInCellsOrUnitsAndSetsButtons) {
  std::vector<ScriptAction> got;
  auto error = parse_mouse_script(
      "wait 1s; move 1,1; move 80,25; move 100,50 units; buttons left; buttons both; "
      "buttons none; gap 0; click right",
      got);
  ASSERT_FALSE(error) << *error;
  // Button steps keep the last position. A click is two actions, press and release; with gap 0
  // both fall at 1300 ms, so only their order in the list keeps the press first.
  std::vector<ScriptAction> expected = {
      mouse_at(1000 * MS, 0, 0, 0),
      mouse_at(1050 * MS, 632, 192, 0),
      mouse_at(1100 * MS, 100, 50, 0),
      mouse_at(1150 * MS, 100, 50, MOUSE_LEFT),
      mouse_at(1200 * MS, 100, 50, MOUSE_LEFT | MOUSE_RIGHT),
      mouse_at(1250 * MS, 100, 50, 0),
      mouse_at(1300 * MS, 100, 50, MOUSE_RIGHT),
      mouse_at(1300 * MS, 100, 50, 0),
  };
  EXPECT_EQ(got, expected);
}

TEST(MouseScript, BadScriptsAreRefused) {
  // The ranges differ by form: cells start at 1, units at 0 and end at 639,199. "none" is a state
  // that buttons can set, but a click needs a button to press.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"move 0,1", "text cells run from 1,1 to 80,25"},
      {"move 81,1", "text cells run from 1,1 to 80,25"},
      {"move 640,0 units", "driver units run from 0,0 to 639,199"},
      {"move 3", "move needs COL,ROW"},
      {"move 3,x", "move needs COL,ROW"},
      {"buttons middle", "buttons takes left, right, both or none"},
      {"click none", "click takes left, right or both"},
      {"jump 3,4", "unknown mouse action \"jump\""},
      {"gap 999999999s; click", "step 2 (\"click\"): the script runs past a day"},
  };
  for (auto [script, message] : cases) {
    std::vector<ScriptAction> got;
    auto error = parse_mouse_script(script, got);
    ASSERT_TRUE(error) << script;
    EXPECT_NE(error->find(message), std::string::npos) << script << " -> " << *error;
  }
}

TEST(ScriptArgument, ReadsAtFileOrTakesTextAsItIs) {
  std::string text;
  EXPECT_FALSE(read_script_argument("Down; Esc", text));
  EXPECT_EQ(text, "Down; Esc");
  ScratchDir dir("script");
  auto path = dir.path() / "test.keys";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read back.
  std::ofstream(path) << "wait 1s\nEsc\n";
  std::string at_file = "@";  // appended: GCC 12's -Wrestrict misfires on "@" + string
  at_file += path.string();
  EXPECT_FALSE(read_script_argument(at_file, text));
  // The file's text replaces what the first call left in the string.
  EXPECT_EQ(text, "wait 1s\nEsc\n");
  std::filesystem::remove(path);
  auto error = read_script_argument(at_file, text);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("cannot read the script file"), std::string::npos);
}

TEST(ScriptArgument, ReadsRegularFilesUpToOneMebibyte) {
  const auto dir = std::filesystem::temp_directory_path() / "quern_script_files";
  std::filesystem::create_directories(dir);
  const auto at_limit = dir / "at_limit.keys", too_large = dir / "too_large.keys";
  // "Esc\n" is 4 bytes, so this file is exactly at the limit and must still be read; the next one
  // is 4 bytes over it.
  std::ofstream(at_limit) << std::string(MAX_SCRIPT_FILE_SIZE - 4, ' ') << "Esc\n";
  std::ofstream(too_large) << std::string(MAX_SCRIPT_FILE_SIZE, ' ') << "Esc\n";
  // An empty message marks the case that succeeds. /dev/zero has no end, so it has to be refused
  // for its kind before any reading to the end.
  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {at_limit, ""},
      {too_large, "the script file " + too_large.string() + " is larger than 1 MiB"},
      {dir, "cannot read the script file " + dir.string()},
      {"/dev/zero", "the script file /dev/zero is not a regular file"},
  };
  for (const auto& [path, message] : cases) {
    // A refused file must leave the caller's string as it was, which this marker shows.
    std::string text = "untouched";
    const auto error = read_script_argument("@" + path.string(), text);
    if (message.empty()) {
      EXPECT_FALSE(error) << path << ": " << error.value_or("");
      EXPECT_EQ(text.size(), MAX_SCRIPT_FILE_SIZE);
    } else {
      ASSERT_TRUE(error) << path;
      EXPECT_EQ(*error, message);
      EXPECT_EQ(text, "untouched");
    }
  }
  std::filesystem::remove_all(dir);
}

// Shift changes the character but not the scan code, so 'a' and 'A' share 1Eh. Names match in any
// case but must be the script's own short forms: "esc" is known, "Escape" is not.
TEST(PcKeys, CharactersMapToTheirKeysOnAUsKeyboard) {
  EXPECT_EQ(key_for_char('a'), (PcKey{0x1E, 'a'}));
  EXPECT_EQ(key_for_char('A'), (PcKey{0x1E, 'A'}));
  EXPECT_EQ(key_for_char('~'), (PcKey{0x29, '~'}));
  EXPECT_EQ(key_for_char(0x82), (PcKey{0x00, 0x82}));  // no key types it: as Alt+keypad
  EXPECT_EQ(key_for_name("esc"), (PcKey{0x01, 0x1B}));
  EXPECT_FALSE(key_for_name("Escape"));
}

TEST(ScriptPlayer, KeysAndMouseReachTheMachineAtTheirMoments) {
  TestMachine m;
  // Both parsers add to the one list. The keys fall at 100 and 150 ms and the mouse actions at 120
  // and 170, so the two scripts interleave in time though they were parsed one after the other.
  std::vector<ScriptAction> actions;
  ASSERT_FALSE(parse_key_script("wait 100ms; Down; \"q\"", actions));
  ASSERT_FALSE(parse_mouse_script("wait 120ms; move 11,6; buttons left", actions));
  ScriptPlayer player(m.pc(), actions);
  // Empties the BIOS key buffer, so each call returns just the keys that came since the last.
  // Function 00h would wait for a key, so function 01h has to look first; it sets the zero flag
  // when there is none.
  auto bios_keys = [&] {
    std::vector<std::uint16_t> keys;
    for (;;) {
      Regs r;
      r.ax = 0x0100;  // key available?
      m->int86(0x16, r);
      if (r.flags & FLAG_ZERO) return keys;
      // The look left the waiting key in AX, so the function number must be set again before the
      // key is taken out.
      r.ax = 0x0000;
      m->int86(0x16, r);
      keys.push_back(r.ax);
    }
  };
  // Function 03h gives the column in CX, the row in DX and the buttons in BX, returned here as x,
  // y, buttons.
  auto mouse_state = [&] {
    Regs r;
    r.ax = 0x0003;
    m->int86(0x33, r);
    return std::array<std::uint16_t, 3>{r.cx, r.dx, r.bx};
  };
  Regs reset;
  m->int86(0x33, reset);  // function 0: the driver answers FFFFh
  ASSERT_EQ(reset.ax, 0xFFFF);
  // Each wait stops between two actions: 99 is just before Down, 110 before the move, 160 before
  // the button press and 180 after it.
  m->wait_until(99 * NS_PER_MS);
  EXPECT_TRUE(bios_keys().empty());
  m->wait_until(110 * NS_PER_MS);
  EXPECT_EQ(bios_keys(), (std::vector<std::uint16_t>{0x5000}));  // Down: 0, scan 50h
  EXPECT_EQ(mouse_state(), (std::array<std::uint16_t, 3>{0, 0, 0}));
  m->wait_until(160 * NS_PER_MS);
  EXPECT_EQ(bios_keys(), (std::vector<std::uint16_t>{0x1071}));  // 'q' with its scan code
  // Cell 11,6 is (10 * 8, 5 * 8) = 80,40; the button follows one gap later, at 170 ms.
  EXPECT_EQ(mouse_state(), (std::array<std::uint16_t, 3>{80, 40, 0}));
  m->wait_until(180 * NS_PER_MS);
  EXPECT_EQ(mouse_state(), (std::array<std::uint16_t, 3>{80, 40, MOUSE_LEFT}));
}
