// The merged key stream: the caller's translated keys, local keys first, sysop and page keys,
// pause keys and hot keys.
#include <gtest/gtest.h>

#include "door/door_state.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/status_bar.h"
#include "door_mode.h"
#include "tests/support/door_rig.h"

using namespace door;

namespace {
// Every key the door has or will get from what is typed now, in the order the program reads them.
std::string take_all() {
  // Reads until eight polls in a row find no key. A single empty poll does not count as the end,
  // and each key read sets the count back to 0.
  std::string keys;
  for (int idle = 0; idle < 8; ++idle)
    while (door_key_pressed()) {
      keys.push_back(door_read_key());
      idle = 0;
    }
  return keys;
}
}  // namespace

TEST(DoorKeys, TheCallersBytesAsTheLocalKeyboardWouldGiveThem) {
  // Extended keys arrive as a 0 followed by a scan code, as the cursor keys show: ESC [ A becomes
  // 0 and 0x48. Strings holding a 0 byte are built with their length, since a plain literal would
  // stop at it. A sequence that is not known, such as ESC [ Z, comes through unchanged, and a 0
  // with nothing after it gives no key.
  struct Case {
    std::string received, queued;
  } cases[] = {
      {"\x1b[A", std::string("\0\x48", 2)},
      {"\x1b[B", std::string("\0\x50", 2)},
      {"\x1b[C", std::string("\0\x4d", 2)},
      {"\x1b[D", std::string("\0\x4b", 2)},
      {"\x1b[H", std::string("\0\x47", 2)},
      {"\x1b[K", std::string("\0\x4f", 2)},
      {"\x1b[Z", "\x1b[Z"},
      {"\x1bx", "\x1bx"},
      {"\x01", std::string("\0\x73", 2)},
      {"\x03", std::string("\0\x51", 2)},
      {"\x06", std::string("\0\x74", 2)},
      {"\x07", std::string("\0\x53", 2)},
      {"\x12", std::string("\0\x49", 2)},
      {"\x16", std::string("\0\x52", 2)},
      {"\x7f", std::string("\0\x53", 2)},
      {std::string("\0\x3b", 2), std::string("\0\x3b", 2)},
      {std::string("\0", 1), ""},
      {"\x1b", "\x1b"},
      {"ab\r", "ab\r"},
  };
  for (const Case& c : cases) {
    // A new rig for each case, so half a sequence left in the queues cannot run into the next one.
    DoorRig rig("remote_keys");
    std::string got;
    rig.run([&] {
      enter_door_mode(Terminal::ansi);
      rig.fossil->type(c.received);
      got = take_all();
    });
    EXPECT_EQ(got, c.queued) << "received " << c.received.size() << " bytes";
  }
}

TEST(DoorKeys, LocalKeysComeFirstButACallersTwoByteKeyStaysWhole) {
  DoorRig rig("key_order");
  std::string got;
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    rig.fossil->type("\x1b[A");
    door_key_pressed();
    got.push_back(door_read_key());  // the caller's 0 ...
    // The local key is typed between the two halves of the caller's key. If it came first now, the
    // program would take L for the scan code.
    bios_type_text(**rig.machine, "L");
    door_key_pressed();
    got.push_back(door_read_key());  // ... is followed by its scan code, not the local key
    got.push_back(door_read_key());
    rig.fossil->type("r");
    door_key_pressed();
    bios_type_text(**rig.machine, "M");
    door_key_pressed();
    got += take_all();  // both waiting: the local one first
  });
  // The order is 0 and 0x48 from the caller, the local L, then the local M ahead of the r that was
  // typed before it.
  EXPECT_EQ(got, std::string("\0\x48LMr", 5));
}

TEST(DoorKeys, PageKeysShowTheirPageAndNeverReachTheProgram) {
  DoorRig rig("page_keys");
  std::string got;
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    exitinfo.status_page = 3;
    status_bar_show(13);
    // A text row takes 160 bytes, 80 cells of a character and a colour, so this is the first cell
    // of the 24th row, the one screen_row(24) reads below.
    rig.machine.value()->write8(0xB8000 + 23 * 160, 'Z');  // scribble on the bar
    // The scan code goes in the high byte with a character of 0 in the low one, as the BIOS gives
    // function keys. Asking for the page already showing must still draw it again, which removes
    // the Z.
    bios_type_key(**rig.machine, 61 << 8);                 // F3 while page 3 is up
    got = take_all();
    EXPECT_EQ(exitinfo.status_page, 3);
    EXPECT_EQ(rig.screen_row(24).substr(0, 8), "UpLoads:") << "forced redraw";
    bios_type_key(**rig.machine, 66 << 8);  // F8 without a handler
    bios_type_key(**rig.machine, 67 << 8);  // F9
    got += take_all();
    EXPECT_EQ(exitinfo.status_page, 9);
    bios_type_key(**rig.machine, 59 << 8);
    got += take_all();
    EXPECT_EQ(exitinfo.status_page, 1);
  });
  EXPECT_EQ(got, "");
}

TEST(DoorKeys, PauseKeyAndTheKeyThatEndsThePauseAreSwallowed) {
  DoorRig rig("pause");
  std::string got;
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    door_set_pause_keys("p");
    rig.fossil->type("a");
    got = take_all();
    // p starts the pause, x ends it and is lost, and b is the first key to reach the program.
    rig.fossil->type("pxb");
    got += take_all();
  });
  EXPECT_EQ(got, "ab");
}

TEST(DoorKeys, HotKeysPutBackWhatTheyWantAndDropTheRest) {
  DoorRig rig("hotkeys");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    door_set_hotkeys("sS");
    rig.fossil->type("x");
    // One poll may not be enough to bring the key in, so this goes on until it is there.
    while (!door_key_pressed()) {
    }
    EXPECT_FALSE(door_hotkey_hit()) << "a key that is not a hot key";
    EXPECT_FALSE(door_key_pressed()) << "... is lost";
    rig.fossil->type("s");
    while (!door_key_pressed()) {
    }
    // The hit leaves the key in place, so the wait below returns that same s without anything more
    // being typed.
    EXPECT_TRUE(door_hotkey_hit());
    EXPECT_EQ(door_wait_hotkey(), 's');
    EXPECT_EQ(rig.fossil->purges, 1);
    EXPECT_TRUE(key_queues().hot_keys.empty());
  });
}

TEST(DoorKeys, WithDoorModeOffTheyAreTheConsolesKeys) {
  DoorRig rig("keys_off");
  // enter_door_mode is not called here, so the key comes from the local keyboard and no FOSSIL
  // port may be touched.
  rig.run([&] {
    bios_type_text(**rig.machine, "q");
    EXPECT_TRUE(door_key_pressed());
    EXPECT_EQ(door_read_key(), 'q');
    EXPECT_EQ(rig.fossil->ports_used.size(), 0u);
  });
}

TEST(DoorKeys, AFloodOfBytesAndBrokenSequencesNeverOverfillsTheQueue) {
  DoorRig rig("flood");
  rig.run([&] {
    enter_door_mode(Terminal::ansi);
    std::string flood;
    // Every seventh step adds an ESC [ that is mostly followed by a byte that makes no known key.
    // That is 572 pairs and 3428 single bytes, 4572 bytes in all.
    for (int i = 0; i < 4000; ++i)
      flood += (i % 7 == 0) ? std::string("\x1b[") : std::string(1, static_cast<char>(i * 31));
    rig.fossil->type(flood);
    // Polls without reading, so nothing makes room and the queue has to hold its own limit. It may
    // end up to two over it.
    for (int i = 0; i < 2000; ++i) door_key_pressed();
    EXPECT_LE(key_queues().remote.size(), KEY_QUEUE_LIMIT + 2);
    // Reading has to free the queue so that the bytes still waiting can come in. The test passes
    // by getting out of this loop.
    while (!rig.fossil->incoming.empty() || door_key_pressed()) {
      while (door_key_pressed()) door_read_key();
    }
  });
}
