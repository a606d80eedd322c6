// The scroller: its key rules as one table, the window copy, key codes, and the whole program
// on a sim machine with keys pressed at virtual times, checked against the picture.
#include "scroller/scroller.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "content/scroller_picture.h"
#include "platform/chips/vga.h"
#include "platform/chips/vga_palettes.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"
#include "platform/services/keyboard_bios.h"
#include "screenfx/screenfx.h"
#include "tests/support/scheduled_actions.h"
#include "tests/support/test_machine.h"

namespace {
constexpr std::uint32_t TEXT_BASE = 0xB8000;
constexpr std::size_t SCREEN_BYTES = 4000;

bool screen_shows_window(Machine& m, int p) {
  return std::memcmp(m.host_ptr(TEXT_BASE), scroller_picture.data() + p * scroller::ROW_BYTES,
                     SCREEN_BYTES) == 0;
}

void store_key(Machine& m, std::uint16_t word) {  // as if typed: straight into the BIOS buffer
  Regs r;
  r.ax = 0x0500;
  r.cx = word;
  m.int86(0x16, r);
}
}  // namespace

TEST(ScrollKeys, RulesForEveryKey) {
  struct Case {
    std::int16_t p;
    std::uint8_t key;
    std::int16_t expected;
  };
  const Case cases[] = {
      {0, scroller::KEY_UP, 0},
      {1, scroller::KEY_UP, 0},
      {39, scroller::KEY_UP, 38},
      {0, scroller::KEY_DOWN, 1},
      {38, scroller::KEY_DOWN, 39},
      {39, scroller::KEY_DOWN, 39},
      {13, scroller::KEY_PAGE_DOWN, 38},
      {14, scroller::KEY_PAGE_DOWN, 39},
      {0, scroller::KEY_PAGE_DOWN, 25},
      {39, scroller::KEY_PAGE_DOWN, 39},
      {26, scroller::KEY_PAGE_UP, 1},
      {25, scroller::KEY_PAGE_UP, 0},
      {39, scroller::KEY_PAGE_UP, 14},
      {0, scroller::KEY_PAGE_UP, 0},
      {0, scroller::KEY_HOME, 0},
      {17, scroller::KEY_HOME, 0},
      {39, scroller::KEY_HOME, 0},
      {0, scroller::KEY_END, 39},
      {20, scroller::KEY_END, 39},
      {39, scroller::KEY_END, 39},
      {20, 'H', 19},
      {20, 'P', 21},
      {20, 'I', 0},
      {10, 'Q', 35},
      {20, 'G', 0},
      {20, 'O', 39},
      {20, scroller::KEY_ESC, 20},
      {20, 'h', 20},
      {20, ' ', 20},
      {20, 0x4B, 20},
  };
  for (const Case& c : cases) {
    std::int16_t p = c.p;
    scroller::apply_scroll_key(p, c.key);
    EXPECT_EQ(p, c.expected) << "p " << c.p << " key " << int{c.key};
  }
}

TEST(ScrollWindow, CopiesAScreenfulOrNothing) {
  TestMachine m;
  scroller::draw_window(7, 25);
  EXPECT_TRUE(screen_shows_window(*m, 7));
  std::vector<std::uint8_t> before(m->host_ptr(TEXT_BASE), m->host_ptr(TEXT_BASE) + SCREEN_BYTES);
  scroller::draw_window(0, 26);
  scroller::draw_window(40, 25);  // would read past the picture
  scroller::draw_window(-1, 25);
  EXPECT_EQ(0, std::memcmp(before.data(), m->host_ptr(TEXT_BASE), SCREEN_BYTES));
  scroller::draw_window(39, 25);
  EXPECT_TRUE(screen_shows_window(*m, 39));
}

TEST(ScrollKeys, ReadKeyCodeGivesCharactersAndScanCodes) {
  TestMachine m;
  crt_init();
  store_key(*m, 0x4800);  // Up
  store_key(*m, 0x2348);  // 'H'
  store_key(*m, 0x1B00);  // Alt+]
  EXPECT_EQ(scroller::read_key_code(), scroller::KEY_UP);
  EXPECT_EQ(scroller::read_key_code(), 'H');
  EXPECT_EQ(scroller::read_key_code(), scroller::KEY_ESC);
}

TEST(ScrollerProgram, ScrollsWithKeysFadesAndEnds) {
  TestMachine m;
  Vga& vga = m.pc().vga;
  vga.set_dac_entry(0, 10, 20, 30);  // colour 0 must come through the fade untouched
  crt_init();
  screenfx::screenfx_init();

  // Each step: a key and the window row it must leave on the screen. Before the next key
  // the screen, the cursor and the buffer are checked.
  struct Step {
    PcKey key;
    int expected_p;
  };
  const std::vector<Step> steps = {
      {{0x50, 0}, 1},  {{0x50, 0}, 2},    {{0x51, 0}, 27}, {{0x51, 0}, 39},   {{0x50, 0}, 39},
      {{0x48, 0}, 38}, {{0x23, 'H'}, 37}, {{0x49, 0}, 12}, {{0x1E, 'a'}, 12}, {{0x4F, 0}, 39},
      {{0x47, 0}, 0},  {{0x48, 0}, 0},    {{0x51, 0}, 25},
  };
  ScheduledActions script(*m);
  struct Seen {
    bool window_ok;
    std::uint8_t cursor_start, cursor_end;
  };
  std::vector<Seen> seen;
  VirtualTime t = 100 * NS_PER_MS;
  int expected_p = 0;
  for (const Step& s : steps) {
    script.at(t, [&, p = expected_p, key = s.key] {
      seen.push_back({screen_shows_window(*m, p), vga.cursor_start(), vga.cursor_end()});
      keyboard_press(m.pc().keyboard_bios, key);
    });
    expected_p = s.expected_p;
    t += 250 * NS_PER_MS;
  }
  // Typed ahead: two Downs already in the buffer; the flush after the first drops the second.
  script.at(t, [&, p = expected_p] {
    seen.push_back({screen_shows_window(*m, p), vga.cursor_start(), vga.cursor_end()});
    store_key(*m, 0x5000);
    store_key(*m, 0x5000);
  });
  expected_p += 1;
  t += 250 * NS_PER_MS;
  // Esc; then note the palette at every retrace of the fade.
  std::vector<std::array<std::uint8_t, 6>> fade;  // entries 0 and 7 (grey)
  VirtualTime esc_time = t;
  script.at(t, [&, p = expected_p] {
    seen.push_back({screen_shows_window(*m, p), vga.cursor_start(), vga.cursor_end()});
    keyboard_press(m.pc().keyboard_bios, PcKey{0x01, 0x1B});
  });
  std::uint64_t first_frame = Vga::frame_at(esc_time) + 1;
  for (std::uint64_t f = first_frame; f < first_frame + 80; ++f) {
    script.at(Vga::retrace_start(f), [&] {
      const auto& dac = vga.dac();
      fade.push_back({dac[0], dac[1], dac[2], dac[21], dac[22], dac[23]});
    });
  }

  scroller::scroller_main();  // returns: a normal end, exit code 0
  EXPECT_EQ(exit_code, 0);

  ASSERT_EQ(seen.size(), steps.size() + 2);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i].window_ok) << "before key " << i;
    EXPECT_EQ(seen[i].cursor_start, 0x26) << i;
    EXPECT_EQ(seen[i].cursor_end, 0x07) << i;
  }
  // The fade: grey (42,42,42) goes down by one per retrace while colour 0 stays.
  ASSERT_GE(fade.size(), 64u);
  std::size_t start = 0;
  while (start < fade.size() && fade[start][3] == 42) ++start;
  ASSERT_GT(start, 0u);
  ASSERT_LT(start + 42, fade.size());
  for (std::size_t k = 0; k <= 42; ++k) {
    EXPECT_EQ(fade[start + k][3], 41 - std::min<int>(41, static_cast<int>(k))) << k;
    EXPECT_EQ(fade[start + k][0], 10) << k;
    EXPECT_EQ(fade[start + k][1], 20) << k;
    EXPECT_EQ(fade[start + k][2], 30) << k;
  }
  // At the end: text mode with its palette, the usual cursor, a clear screen.
  EXPECT_EQ(vga.mode(), 0x03);
  EXPECT_EQ(vga.dac(), TEXT_MODE_PALETTE);
  EXPECT_EQ(vga.cursor_start(), 0x05);
  EXPECT_EQ(vga.cursor_end(), 0x06);
  for (std::size_t i = 0; i < SCREEN_BYTES; i += 2)
    ASSERT_EQ(m->read16(TEXT_BASE + i), 0x0720) << i;
  EXPECT_TRUE(script.done() || m->now() < Vga::retrace_start(first_frame + 80));
}

TEST(ScrollerPicture, IsTallAndNeverBlinks) {
  static_assert(scroller_picture.size() == 80 * 64 * 2);
  int shaded = 0;
  for (std::size_t i = 0; i < scroller_picture.size(); i += 2) {
    EXPECT_EQ(scroller_picture[i + 1] & 0x80, 0) << "cell " << i / 2 << " would blink";
    if (scroller_picture[i] >= 0xB0 && scroller_picture[i] <= 0xB2) ++shaded;
  }
  EXPECT_GT(shaded, 100);
}
