// doorstory told to a caller through the door library: an ANSI or AVATAR caller's terminal
// ends each page with the same cells as the local screen and sees the picture in half
// blocks; a plain caller gets the lines as plain text; the carrier lost mid-story ends the
// program with the drop file written back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "caller_terminal.h"
#include "content/doorstory_caller_picture.h"
#include "content/doorstory_story.h"
#include "door/door_start.h"
#include "door/door_state.h"
#include "doorstory/caller_view.h"
#include "doorstory/story.h"
#include "platform/machine.h"
#include "tests/support/door_rig.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ATTRIBUTE = 675, ATTRIBUTE2 = 676, MINUTES_LEFT = 1293, USER_NAME = 241;

enum class Kind { plain, ansi, avatar };

// The local text screen and the caller's terminal at each int 10h call the program makes
// (mode sets, whole clears), and at the end.
struct Seen {
  std::vector<std::vector<std::uint8_t>> local;
  std::vector<CallerTerminal> caller;
};

int tell(DoorRig& rig, Kind kind, Seen& seen, const std::function<void(Machine&)>& also = {}) {
  rig.write_file("EXITINFO.BBS", exitinfo_bytes([&](std::vector<std::uint8_t>& b) {
                   put_pstring_at(b, USER_NAME, "Ingrid B.");
                   b[ATTRIBUTE] = kind == Kind::plain ? 0x02 : 0x0A;  // clear screen wanted; ANSI
                   b[ATTRIBUTE2] = kind == Kind::avatar ? 0x02 : 0x00;
                   put_u16_at(b, MINUTES_LEFT, 30);
                 }));
  fs::copy_file(fs::path(QUERN_BINARY_DIR) / "doorstory" / "quernaxe.dat",
                rig.dir / "quernaxe.dat");
  Machine& m = **rig.machine;
  CallerTerminal terminal;
  std::size_t fed = 0;
  auto look = [&] {
    terminal.feed(std::string_view(rig.fossil->sent).substr(fed));
    fed = rig.fossil->sent.size();
    const std::uint8_t* text = m.host_ptr(0xB8000);
    seen.local.emplace_back(text, text + 4000);
    seen.caller.push_back(terminal);
  };
  FarPtr bios = m.get_vector(0x10);
  m.set_vector(0x10, m.install_native([&, bios](Regs& r) {
    if (r.ah() == 0x00 || (r.ah() == 0x06 && r.al() == 0)) look();
    m.call_far(bios, r);
  }));
  if (also) also(m);
  int code = rig.run([] {
    door::door_start("/D. /P1 /I0");
    doorstory::doorstory_main();
  });
  look();
  return code;
}

// Rows 1-23 of the caller's terminal against the local screen, character and colour.
void expect_same_page(const std::vector<std::uint8_t>& local, const CallerTerminal& caller,
                      const std::string& what) {
  for (int row = 1; row <= 23; ++row) {
    std::string local_row, caller_row;
    for (int c = 1; c <= 80; ++c) {
      local_row.push_back(static_cast<char>(local[((row - 1) * 80 + c - 1) * 2]));
      caller_row.push_back(static_cast<char>(caller.at(c, row).character));
      if (local[((row - 1) * 80 + c - 1) * 2] != ' ') {
        EXPECT_EQ(caller.at(c, row).attribute, local[((row - 1) * 80 + c - 1) * 2 + 1])
            << what << " row " << row << " column " << c;
      }
    }
    EXPECT_EQ(caller_row, local_row) << what << " row " << row;
  }
}

}  // namespace

TEST(DoorstoryForACaller, AnsiAndAvatarCallersSeeEveryPageAsTheLocalScreen) {
  for (Kind kind : {Kind::ansi, Kind::avatar}) {
    SCOPED_TRACE(kind == Kind::ansi ? "ANSI" : "AVATAR");
    DoorRig rig(kind == Kind::ansi ? "story_ansi" : "story_avatar");
    Seen seen;
    EXPECT_EQ(tell(rig, kind, seen), 0);
    // Looks: first clear, mode 13h (page 1 done), mode 03h, clear, clear (page 2 done), the end.
    // Looks: the first clear, mode 13h (page 1 done), the caller's clear for the picture,
    // mode 03h, the clear after it, the clear of page 2, the end.
    ASSERT_EQ(seen.local.size(), 7u);
    expect_same_page(seen.local[1], seen.caller[1], "page 1");
    bool bar_back = false;
    for (int c = 0; c < 80; ++c) bar_back |= seen.local[4][(23 * 80 + c) * 2] != ' ';
    EXPECT_TRUE(bar_back) << "the status bar drawn again after the picture's mode";
    expect_same_page(seen.local[5], seen.caller[5], "page 2");
    expect_same_page(seen.local[6], seen.caller[6], "page 3");
    // While the local screen shows the picture, the caller has it in blocks and shades, dark
    // tones lifted: under a quarter of the cells plain black, and shading in the sky.
    int black = 0, shades = 0, blocks = 0;
    for (int row = 1; row <= 23; ++row)
      for (int c = 1; c <= 80; ++c) {
        auto cell = seen.caller[3].at(c, row);
        bool blank = cell.character == ' ' || cell.character == 0xDB;
        int shown = cell.character == 0xDB ? cell.attribute & 15 : cell.attribute >> 4;
        bool shade = cell.character >= 0xB0 && cell.character <= 0xB2;
        bool block = cell.character >= 0xDC && cell.character <= 0xDF;
        black += blank ? shown == 0 : (cell.attribute & 0x7F) == 0;
        shades += shade;
        blocks += block;
        EXPECT_TRUE(blank || shade || block) << "column " << c << ", row " << row;
      }
    EXPECT_LT(black, 80 * 23 / 4);
    EXPECT_GT(shades, 80 * 23 / 10);
    EXPECT_GT(blocks, 0);
    // The release's own picture is known on the screen: the caller gets its view painted
    // for cells, cell for cell.
    int differ = 0;
    for (int row = 1; row <= 23; ++row)
      for (int c = 1; c <= 80; ++c) {
        auto cell = seen.caller[3].at(c, row);
        std::size_t at = static_cast<std::size_t>((row - 1) * 80 + c - 1) * 2;
        differ += cell.character != doorstory_caller_picture[at] ||
                  cell.attribute != doorstory_caller_picture[at + 1];
      }
    EXPECT_EQ(differ, 0) << "cells unlike content/doorstory/caller.ans";
    const std::string& sent = rig.fossil->sent;
    // (an AVATAR cursor move may carry the byte 1Bh as a column)
    EXPECT_EQ(sent.find("\x1B[") != std::string::npos, kind == Kind::ansi);
    EXPECT_EQ(sent.find('\x16') != std::string::npos, kind == Kind::avatar);
  }
}

TEST(DoorstoryForACaller, APlainCallerGetsPlainLines) {
  DoorRig rig("story_plain");
  Seen seen;
  EXPECT_EQ(tell(rig, Kind::plain, seen), 0);
  const std::string& sent = rig.fossil->sent;
  EXPECT_EQ(sent.find('\x1B'), std::string::npos);
  // The door library's clear screen sends a plain caller ":", BS, " ", BS and a form feed;
  // nothing else is a control code, and no line is wider than 79 columns (the 80th wraps).
  std::string rest = sent;
  for (const std::string& clear : {std::string(":\b \b\x0C")})
    for (std::size_t at; (at = rest.find(clear)) != std::string::npos;)
      rest.erase(at, clear.size());
  for (char c : rest) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= ' ' && c <= '~')) << int{c};
  for (std::size_t at = 0; at < rest.size();) {
    std::size_t end = std::min(rest.find_first_of("\r\n", at), rest.size());
    EXPECT_LE(end - at, 79u) << rest.substr(at, end - at);
    at = end + 1;
  }
  std::size_t from = 0;
  for (const auto& line : doorstory_story) {
    std::string text(line.begin() + 1, line.begin() + 1 + line[0]);
    text = text.substr(text.find_first_not_of(' '));
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    std::size_t at = sent.find(text, from);
    EXPECT_NE(at, std::string::npos) << "in order: " << text;
    if (at != std::string::npos) from = at + text.size();
  }
  EXPECT_NE(sent.find("Harrow Beck by night"), std::string::npos) << "the picture in words";
  const std::string twice = "So she does, every night";
  EXPECT_EQ(sent.find(twice, sent.find(twice) + 1), std::string::npos)
      << "the line swept twice is sent once";
}

TEST(DoorstoryForACaller, CarrierLostMidStoryEndsWithTheDropFileWrittenBack) {
  DoorRig rig("story_carrier");
  Seen seen;
  struct DropAt : Device {
    Machine& m;
    FakeFossil& fossil;
    DeviceRegistration registration;
    DropAt(Machine& machine, FakeFossil& f) : m(machine), fossil(f) {
      registration = m.add_device(this);
    }
    VirtualTime next_event() const override { return fossil.carrier ? 12000 * NS_PER_MS : NEVER; }
    void on_event(VirtualTime) override { fossil.carrier = false; }
  };
  std::optional<DropAt> drop;
  int code = tell(rig, Kind::ansi, seen, [&](Machine& m) { drop.emplace(m, *rig.fossil); });
  EXPECT_EQ(code, 0);
  EXPECT_LE(seen.local.size(), 2u) << "ended on page 1, before the picture";
  std::string record = rig.read_file("EXITINFO.BBS");
  ASSERT_EQ(record.size(), 2363u);
  EXPECT_NE(record.substr(1307, 6), std::string(6, '\0')) << "the time the record was made";
  std::string log;
  for (const auto& e : fs::directory_iterator(rig.dir))
    if (e.path().extension() == ".LOG") log += rig.read_file(e.path().filename().string());
  EXPECT_NE(log.find("Carrier lost."), std::string::npos) << log;
  drop.reset();
}

// Wherever the story is when the caller goes (the picture on its way or in its three seconds
// on screen, a line being swept), the door ends within 100 ms of virtual time.
TEST(DoorstoryForACaller, ACarrierLostAnywhereEndsTheStoryAtOnce) {
  struct Case {
    const char* name;
    VirtualTime after_picture;  // when the carrier goes, counted from the switch to mode 13h
  } cases[] = {{"as the picture goes out", 0},
               {"in the picture's pause", 1500 * NS_PER_MS},
               {"on the last page", 12000 * NS_PER_MS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig rig("story_carrier_at");
    Seen seen;
    struct DropAt : Device {
      FakeFossil& fossil;
      VirtualTime when = NEVER;
      DeviceRegistration registration;
      DropAt(Machine& m, FakeFossil& f) : fossil(f) { registration = m.add_device(this); }
      VirtualTime next_event() const override { return fossil.carrier ? when : NEVER; }
      void on_event(VirtualTime) override { fossil.carrier = false; }
    };
    std::optional<DropAt> drop;
    Machine* machine = nullptr;
    int code = tell(rig, Kind::ansi, seen, [&](Machine& m) {
      machine = &m;
      drop.emplace(m, *rig.fossil);
      FarPtr shown = m.get_vector(0x10);
      m.set_vector(0x10, m.install_native([&, shown](Regs& r) {
        if (r.ah() == 0x00 && r.al() == 0x13) {
          drop->when = m.now() + c.after_picture;
          m.refile_device(&*drop);
        }
        m.call_far(shown, r);
      }));
    });
    EXPECT_EQ(code, 0);
    ASSERT_NE(drop->when, NEVER);
    EXPECT_LT(machine->now() - drop->when, 100 * NS_PER_MS)
        << "ended " << (machine->now() - drop->when) / NS_PER_MS << " ms after the carrier went";
    drop.reset();
  }
}

TEST(DoorstoryForACaller, ThePictureGoesThroughTheConverterWithItsDarkTonesLifted) {
  // One row of cells from a picture in two colours, the upper from picture rows 0-99 and the
  // lower from 100-199.
  struct Case {
    const char* what;
    std::array<std::uint8_t, 3> first, second;
    std::uint8_t character, attribute;
  };
  const Case cases[] = {
      {"white over black", {63, 63, 63}, {0, 0, 0}, 0xDF, 0x0F},
      {"black over white", {0, 0, 0}, {63, 63, 63}, 0xDC, 0x0F},
      {"flat white", {63, 63, 63}, {63, 63, 63}, 0xDB, 0x0F},
      // a night blue far darker than VGA blue is lifted into blue on black, not lost in black
      {"flat night blue", {0, 0, 12}, {0, 0, 12}, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> pixels(64000, 0), dac(768, 0);
    for (int i = 0; i < 3; ++i) dac[3 + i] = c.first[i], dac[6 + i] = c.second[i];
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = y < 100 ? 1 : 2;
    std::vector<doorstory::CallerCell> cells(80);
    doorstory::picture_in_cells(pixels, dac, 1, cells);
    if (c.character == 0) {
      std::uint8_t ch = cells[40].character, a = cells[40].attribute;
      EXPECT_TRUE(ch >= 0xB0 && ch <= 0xB2 && (a == 0x01 || a == 0x10))
          << c.what << ": character " << int{ch} << ", attribute " << int{a};
      continue;
    }
    EXPECT_EQ(cells[40].character, c.character) << c.what;
    EXPECT_EQ(cells[40].attribute, c.attribute) << c.what;
  }
}

TEST(DoorstoryForACaller, APictureOtherThanTheReleasesOwnIsConverted) {
  // A sysop's own picture in place of the release's: the caller gets it through the
  // converter, not the view painted for the release's picture.
  std::vector<std::uint8_t> pixels(64000), dac(768, 0);
  for (int i = 0; i < 3; ++i) dac[3 + i] = 63;  // colour 1 white, 0 black
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = x < 160 ? 1 : 0;
  std::vector<doorstory::CallerCell> shown(80 * 23), converted(80 * 23);
  doorstory::caller_view_of(pixels, dac, shown);
  doorstory::picture_in_cells(pixels, dac, 23, converted);
  int same_as_kept = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].character, converted[i].character) << "cell " << i;
    EXPECT_EQ(shown[i].attribute, converted[i].attribute) << "cell " << i;
    same_as_kept += shown[i].character == doorstory_caller_picture[2 * i] &&
                    shown[i].attribute == doorstory_caller_picture[2 * i + 1];
  }
  EXPECT_LT(same_as_kept, 80 * 23 / 2);
  EXPECT_EQ(shown[0].character, 0xDB) << "white half at the left";
  EXPECT_EQ(shown[79].attribute >> 4, 0) << "black half at the right";
}

TEST(DoorstoryForACaller, TheSysopsBarAndKeysWorkWhileTheStoryRuns) {
  DoorRig rig("story_sysop");
  Seen seen;
  // F2 switches the bar to page 2 at 3 s; Alt-H hangs the caller up at 6 s.
  struct Keys : Device {
    Machine& m;
    int next = 0;
    DeviceRegistration registration;
    explicit Keys(Machine& machine) : m(machine) { registration = m.add_device(this); }
    VirtualTime next_event() const override {
      return next == 0 ? 3000 * NS_PER_MS : next == 1 ? 6000 * NS_PER_MS : NEVER;
    }
    void on_event(VirtualTime) override { bios_type_key(m, next++ == 0 ? 0x3C00 : 0x2300); }
  };
  std::optional<Keys> keys;
  int code = tell(rig, Kind::ansi, seen, [&](Machine& m) { keys.emplace(m); });
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(seen.local.empty());
  // (the exit handler takes the bar down at the end; it was up when the story began)
  const std::vector<std::uint8_t>& first = seen.local.front();
  bool bar_drawn = false;
  for (int c = 0; c < 80; ++c) bar_drawn |= first[(23 * 80 + c) * 2] != ' ';
  EXPECT_TRUE(bar_drawn) << "the status bar on row 24";
  EXPECT_LE(seen.local.size(), 2u) << "hung up on page 1";
  EXPECT_FALSE(rig.fossil->dtr) << "Alt-H lowers DTR";
  std::string record = rig.read_file("EXITINFO.BBS");
  ASSERT_EQ(record.size(), 2363u);
  EXPECT_EQ(static_cast<std::uint8_t>(record[2263]), 2) << "the page the sysop chose goes back";
  keys.reset();
}
