// The screen-effects unit on a sim machine: retrace waits land on successive retrace starts,
// DAC access goes through the ports, fades step once per retrace and stop where they must.
#include "screenfx/screenfx.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/chips/vga.h"
#include "platform/chips/vga_palettes.h"
#include "tests/support/test_machine.h"

namespace {
using Rgb = std::array<std::uint8_t, 3>;

Rgb dac_entry(const Vga& vga, int index) {
  const auto& dac = vga.dac();
  return {dac[3 * index], dac[3 * index + 1], dac[3 * index + 2]};
}

// Notes chosen DAC entries at the start of every retrace, before the program reacts to it.
class RetraceRecorder : public Device {
 public:
  RetraceRecorder(Pc& pc, std::vector<int> entries) : vga_(pc.vga), entries_(std::move(entries)) {
    next_frame_ = Vga::frame_at(pc.machine.now()) + 1;
    events_ = pc.machine.add_device(this);
  }
  VirtualTime next_event() const override { return Vga::retrace_start(next_frame_); }
  void on_event(VirtualTime) override {
    std::vector<Rgb> row;
    for (int e : entries_) row.push_back(dac_entry(vga_, e));
    frames.push_back(row);
    ++next_frame_;
  }
  std::vector<std::vector<Rgb>> frames;  // frames[k][i]: entry i at the k-th retrace

 private:
  const Vga& vga_;
  std::vector<int> entries_;
  std::uint64_t next_frame_;
  DeviceRegistration events_;
};
}  // namespace

TEST(Retrace, CallsReturnAtSuccessiveRetraceStartsEvenFromInsideOne) {
  TestMachine m;
  m->wait_until(Vga::retrace_start(10) + 10'000);  // well inside retrace 10
  ASSERT_TRUE(Vga::status_at(m->now()) & VGA_STATUS_VERTICAL_RETRACE);
  for (std::uint64_t frame = 11; frame < 16; ++frame) {
    screenfx::wait_retrace();
    EXPECT_GE(m->now(), Vga::retrace_start(frame));
    EXPECT_LE(m->now(), Vga::retrace_start(frame) + 2 * Clock::SIM_IO_COST) << frame;
  }
}

TEST(Dac, SetAndGetProgramTheIndexFirst) {
  TestMachine m;
  m->start_trace();
  screenfx::set_dac(17, 1, 2, 3);
  std::uint8_t r = 0, g = 0, b = 0;
  screenfx::get_dac(17, r, g, b);
  std::vector<PortAccess> trace = m->stop_trace();
  ASSERT_EQ(trace.size(), 8u);
  EXPECT_EQ(trace[0].port, 0x3C8);
  EXPECT_EQ(trace[0].value, 17);
  EXPECT_TRUE(trace[0].write);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(trace[i].port, 0x3C9);
  EXPECT_EQ(trace[4].port, 0x3C7);
  EXPECT_EQ(trace[4].value, 17);
  EXPECT_EQ((Rgb{r, g, b}), (Rgb{1, 2, 3}));
}

TEST(Fade, OutStepsOncePerRetraceAndReachesBlackAfter63) {
  TestMachine m;
  screenfx::screenfx_init();
  screenfx::set_dac(0, 10, 20, 30);  // fading from colour 1 leaves colour 0 as it is
  screenfx::set_dac(1, 63, 32, 0);
  RetraceRecorder rec(m.pc(), {0, 1});
  screenfx::fade_out(0, 1);
  ASSERT_GE(rec.frames.size(), 64u);
  for (int k = 0; k < 64; ++k) {
    Rgb c = rec.frames[k][1];  // after k steps
    EXPECT_EQ(c[0], 63 - k) << k;
    EXPECT_EQ(c[1], k < 32 ? 32 - k : 0) << k;
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(rec.frames[k][0], (Rgb{10, 20, 30}));
  }
  EXPECT_EQ(dac_entry(m.pc().vga, 1), (Rgb{0, 0, 0}));  // the 64th step changed nothing for it
  EXPECT_EQ(dac_entry(m.pc().vga, 0), (Rgb{10, 20, 30}));
  for (int i = 1; i < 256; ++i) EXPECT_EQ(dac_entry(m.pc().vga, i), (Rgb{0, 0, 0})) << i;
}

TEST(Fade, ExtraRetracesStretchEveryStep) {
  TestMachine m;
  screenfx::set_dac(5, 63, 63, 63);
  RetraceRecorder rec(m.pc(), {5});
  screenfx::fade_out(2, 5);
  ASSERT_GE(rec.frames.size(), 3u * 64);
  for (int k = 0; k < 3 * 64; ++k) EXPECT_EQ(rec.frames[k][0][0], std::max(0, 63 - k / 3)) << k;
}

TEST(Fade, InRisesToTheSavedPaletteAndNeverPastIt) {
  TestMachine m;
  screenfx::screenfx_init();
  screenfx::save_palette();  // the text palette
  for (int i = 0; i < 256; ++i) screenfx::set_dac(static_cast<std::uint8_t>(i), 0, 0, 0);
  screenfx::set_dac(200, 50, 50, 50);  // brighter than its saved black: stays
  screenfx::set_dac(15, 40, 63, 0);    // entry 15 is saved as 42,42,63: green stays above it
  RetraceRecorder rec(m.pc(), {7});
  screenfx::fade_in(0);
  for (int i = 0; i < 256; ++i) {
    if (i == 200 || i == 15) continue;
    EXPECT_EQ(dac_entry(m.pc().vga, i), (Rgb{TEXT_MODE_PALETTE[3 * i], TEXT_MODE_PALETTE[3 * i + 1],
                                             TEXT_MODE_PALETTE[3 * i + 2]}))
        << i;
  }
  EXPECT_EQ(dac_entry(m.pc().vga, 200), (Rgb{50, 50, 50}));
  EXPECT_EQ(dac_entry(m.pc().vga, 15), (Rgb{42, 63, 63}));
  ASSERT_GE(rec.frames.size(), 64u);
  EXPECT_EQ(rec.frames[10][0], (Rgb{10, 10, 10}));  // grey 42,42,42 on its way up
  EXPECT_EQ(rec.frames[42][0], (Rgb{42, 42, 42}));
  EXPECT_EQ(rec.frames[63][0], (Rgb{42, 42, 42}));
}

TEST(Fade, InWithADarkerSavedPaletteLeavesTheColoursAlone) {
  TestMachine m;
  screenfx::screenfx_init();
  for (int i = 0; i < 256; ++i) screenfx::set_dac(static_cast<std::uint8_t>(i), 0, 0, 0);
  screenfx::save_palette();
  m.pc().vga.set_mode(0x03);
  auto before = m.pc().vga.dac();
  screenfx::fade_in(0);
  EXPECT_EQ(m.pc().vga.dac(), before);
}

TEST(Palette, SaveRestoreAndTextMode) {
  TestMachine m;
  screenfx::screenfx_init();
  screenfx::set_dac(3, 1, 2, 3);
  screenfx::save_palette();
  EXPECT_EQ(screenfx::saved_palette[9], 1);
  screenfx::set_dac(3, 0, 0, 0);
  screenfx::restore_palette();
  EXPECT_EQ(dac_entry(m.pc().vga, 3), (Rgb{1, 2, 3}));
  m->write16(0xB8000, 0x1F41);
  screenfx::set_text_mode();
  EXPECT_EQ(dac_entry(m.pc().vga, 3), (Rgb{0, 42, 42}));
  EXPECT_EQ(m->read16(0xB8000), 0x0720);
  EXPECT_EQ(m->read8(0x449), 0x03);
}
