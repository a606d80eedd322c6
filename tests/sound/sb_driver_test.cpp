// The Sound Blaster driver: what each DSP version gets for the intro's request (rate, time
// constant, command bytes, buffer size, output mode), rate examples, the Pro mixer writes,
// no card, the card really playing, and the order of the shutdown.
#include "sound/sb_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/chips/pic.h"
#include "platform/chips/pit.h"
#include "platform/chips/sb_dsp.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
#include "sound/mixer.h"
#include "sound/sound_device.h"
#include "tests/support/audio_capture.h"
#include "tests/support/test_machine.h"

namespace {
// Boots a simulated PC with a chosen card, or none, and compares the driver's own record with the
// port accesses the machine traced. Each test builds a TestMachine, runs start_units on it and
// only then calls sb_init; the traces are bracketed tightly around the call being checked. The
// driver's record and sound_device are globals, while the card's state is read from the machine.
constexpr std::uint16_t DSP_WRITE_PORT = 0x22C;

// A card by its DSP version; NO_CARD leaves the ports empty.
constexpr std::uint16_t NO_CARD = 0;
// The version holds the major number in its high byte and the minor in its low byte, so 0x0201 is
// DSP 2.01.
std::optional<SbCard> with_card(std::uint16_t version) {
  if (version == NO_CARD) return std::nullopt;
  SbCard card;
  card.version = version;
  return card;
}

// Needs a live TestMachine, and has to run again for each new one before sb_init is called.
void start_units() {
  sound::memory_init();
  sound::sound_device_init();
  sound::sb_driver_init();
}

// The bytes written to the DSP after the version query.
std::vector<std::uint8_t> dsp_bytes(const std::vector<PortAccess>& trace) {
  std::vector<std::uint8_t> out;
  // Reads of 22Ch return the DSP's busy status, so only writes count as bytes sent.
  for (const PortAccess& a : trace)
    if (a.write && a.port == DSP_WRITE_PORT) out.push_back(a.value);
  // Only a leading E1h is dropped; one sent later would stay in the result and fail the
  // comparison. The empty check comes first because front() needs an element.
  if (!out.empty() && out.front() == 0xE1) out.erase(out.begin());
  return out;
}

// One row: the card, the DMA channel handed to sb_init, and what the driver should settle on for a
// request of 44100 Hz, reversed stereo and 16 bits.
struct Expect {
  std::uint16_t model;
  std::uint16_t dma;
  // Counted in frames, not bytes. The 3.02 row sends time constant 233, or 43478 bytes a second,
  // and two channels share them: 21739 frames.
  std::uint16_t rate;
  std::uint8_t time_constant;  // 0: not used
  std::uint16_t buffer;
  std::uint16_t mode;
  std::vector<std::uint8_t> command;
  const char* name;
  std::uint16_t reverse;
};

// Takes a plain function pointer, so a lambda passed here can't capture anything.
int run_to_exit(void (*f)()) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  // -1 means f returned normally, which keeps that case apart from a program that ended with code
  // 0.
  return -1;
}
}  // namespace

TEST(SbDriver, WhatEachDspVersionGetsForTheIntrosRequest) {
  // A time constant tc gives 1000000 / (256 - tc) bytes a second: 210 gives 1000000 / 46 = 21739
  // and 233 gives 1000000 / 23 = 43478. The buffer lengths, read as bytes, come to about 40 ms of
  // sound: 7072 / (44100 * 4) is 40.1 ms. In the commands F0h FFh is the block length less one,
  // low byte first: FFF0h + 1 = 65521.
  const Expect rows[] = {
      {0x0105,
       1,
       21739,
       210,
       880,
       sound::MODE_8BIT | sound::MODE_MONO,
       {0xD1, 0x40, 0xD2, 0x14, 0xF0, 0xFF},
       "Sound Blaster",
       0},
      {0x0200,
       1,
       21739,
       210,
       880,
       sound::MODE_8BIT | sound::MODE_MONO,
       {0xD1, 0x40, 0xD2, 0x48, 0xF0, 0xFF, 0x1C},
       "Sound Blaster",
       0},
      {0x0201,
       1,
       43478,
       233,
       1744,
       sound::MODE_8BIT | sound::MODE_MONO,
       {0xD1, 0x40, 0xE9, 0x48, 0xF0, 0xFF, 0x90},
       "Sound Blaster",
       0},
      {0x0302,
       1,
       21739,
       233,
       1744,
       sound::MODE_8BIT | sound::MODE_STEREO,
       {0xD1, 0x40, 0xE9, 0x48, 0xF0, 0xFF, 0x90},
       "Sound Blaster Pro",
       1},
      {0x0405,
       5,
       44100,
       0,
       7072,
       sound::MODE_16BIT | sound::MODE_STEREO,
       {0x41, 0xAC, 0x44, 0xB6, 0x30, 0xF0, 0xFF},
       "Sound Blaster 16",
       1},
  };
  for (const Expect& row : rows) {
    SCOPED_TRACE(row.command.back());
    TestMachine m({}, with_card(row.model));
    AudioCapture capture;
    m->set_audio_sink(&capture);
    start_units();
    // Started after the units' own set-up and stopped right after sb_init, so the bytes compared
    // are those of sb_init alone.
    m->start_trace();
    sound::sb_init(2, 5, row.dma, 44100, 1, 1, 1);
    std::vector<std::uint8_t> bytes = dsp_bytes(m->stop_trace());
    const sound::SbDriver& d = sound::sb_driver();
    EXPECT_EQ(d.output_rate, row.rate);
    // The 4.05 card is given its rate directly, as 41h and then ACh 44h, high byte first: AC44h =
    // 44100. It has no time constant to compare.
    if (row.time_constant != 0) {
      EXPECT_EQ(d.time_constant, row.time_constant);
    }
    EXPECT_EQ(d.buffer.length, row.buffer);
    EXPECT_EQ(d.mode, row.mode);
    EXPECT_EQ(d.reverse_stereo, row.reverse);
    EXPECT_EQ(bytes, row.command);
    // An ASSERT, because the next lines dereference the pointer.
    ASSERT_EQ(sound::sound_device, &sound::sound_device_record);
    EXPECT_STREQ(sound::sound_device->name, row.name);
    EXPECT_EQ(sound::sound_device->port, 0x220);
    EXPECT_EQ(sound::sound_device->dma, row.dma);
    // Preset to 0, so a getter that left its argument alone would fail the checks below.
    std::uint16_t rate = 0, mode = 0;
    sound::sound_device->ops.get_mix_rate(rate);
    sound::sound_device->ops.get_output_mode(mode);
    EXPECT_EQ(rate, row.rate);
    EXPECT_EQ(mode, row.mode);

    // The card plays the buffer endlessly, silence for now, at the driver's rate.
    m->wait_until(m->now() + 200 * NS_PER_MS);
    SbDsp& dsp = *m.pc().sound_blaster;
    EXPECT_TRUE(dsp.playing());
    EXPECT_NEAR(dsp.frame_rate(), row.rate, 1.0);
    // 200 ms should bring a fifth of a second's frames; asking for a sixth leaves room for the
    // start. At 21739 Hz that is 3623 of about 4347.
    EXPECT_GT(capture.frames(), row.rate / 6);
    // all_of is also true for an empty range, so this check means something only together with the
    // frame count above.
    EXPECT_TRUE(std::all_of(capture.samples.begin(), capture.samples.end(),
                            [](std::int16_t s) { return s == 0; }));
    sound::sb_shutdown();
    EXPECT_FALSE(dsp.playing());
  }
}

TEST(SbDriver, RateExamples) {
  struct Row {
    std::uint16_t model;
    std::uint32_t request;
    std::uint16_t want_stereo, want_16bit;
    std::uint16_t rate;
    std::uint8_t time_constant;
    // The last byte sent to the DSP. On the older cards it is the start command, 90h for high
    // speed or 1Ch for normal speed; on the 4.05 it is the high byte of the block length.
    std::uint8_t last_command;
    // The port differs by sample size: 22Eh for 8-bit transfers and 22Fh for 16-bit ones.
    std::uint16_t ack_port;
  };
  // The rate is rounded down to what a time constant can give. For 11025, a divisor of 90 gives
  // 11111, which is too fast, so 91 is taken: 10989 Hz, time constant 256 - 91 = 165.
  constexpr Row rows[] = {
      {0x0302, 44100, 0, 0, 43478, 233, 0x90, 0x22E},  // mono needs high speed
      {0x0302, 11025, 0, 0, 10989, 165, 0x1C, 0x22E},
      {0x0201, 22050, 0, 0, 21739, 210, 0x90, 0x22E},  // 22 222 > 22 050: one down
      {0x0200, 44100, 1, 1, 21739, 210, 0x1C, 0x22E},  // 2.00: no high speed
      {0x0405, 44100, 1, 0, 44100, 0, 0xFF, 0x22E},    // 8-bit on the 16
      {0x0405, 22050, 0, 1, 22050, 0, 0xFF, 0x22F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    TestMachine m({}, with_card(row.model));
    start_units();
    m->start_trace();
    sound::sb_init(2, 5, row.want_16bit ? 5 : 1, row.request, row.want_stereo, 0, row.want_16bit);
    std::vector<std::uint8_t> bytes = dsp_bytes(m->stop_trace());
    const sound::SbDriver& d = sound::sb_driver();
    EXPECT_EQ(d.output_rate, row.rate);
    if (row.time_constant != 0) {
      EXPECT_EQ(d.time_constant, row.time_constant);
    }
    EXPECT_EQ(bytes.back(), row.last_command);
    EXPECT_EQ(d.ack_port, row.ack_port);
    // The expected bytes hold 44100 Hz and stereo, so they fit the one 8-bit row of the 4.05.
    // Another such row with a different request would need its own bytes.
    if (row.model == 0x0405 && !row.want_16bit) {
      EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x41, 0xAC, 0x44, 0xC6, 0x20, 0xF0, 0xFF}));
    }
    sound::sb_shutdown();
  }
}

TEST(SbDriver, ProMixerIsSetForStereoWithoutFilterAndBackToMono) {
  TestMachine m({}, with_card(0x0302));
  start_units();
  // Keeps reads as well as writes of the mixer's index port 224h and data port 225h, so that
  // read-modify-write shows. The first field is zeroed to leave it out of the comparison.
  auto mixer_accesses = [](const std::vector<PortAccess>& trace) {
    std::vector<PortAccess> out;
    for (PortAccess a : trace)
      if (a.port == 0x224 || a.port == 0x225) out.push_back({0, a.port, a.value, a.write});
    return out;
  };
  m->start_trace();
  sound::sb_init(2, 5, 1, 44100, 1, 1, 1);
  EXPECT_EQ(mixer_accesses(m->stop_trace()),
            (std::vector<PortAccess>{{0, 0x224, 0x0E, true},
                                     {0, 0x225, 0x00, false},
                                     {0, 0x225, 0x20, true},  // filter off, mono
                                     {0, 0x224, 0x0E, true},
                                     {0, 0x225, 0x20, false},
                                     {0, 0x225, 0x22, true}}));  // filter off, stereo
  EXPECT_TRUE(m.pc().sound_blaster->stereo());
  m->start_trace();
  sound::sb_shutdown();
  // Only the stereo bit is cleared, 22h to 20h; the filter bit stays as sb_init set it.
  EXPECT_EQ(mixer_accesses(m->stop_trace()),
            (std::vector<PortAccess>{
                {0, 0x224, 0x0E, true}, {0, 0x225, 0x22, false}, {0, 0x225, 0x20, true}}));
}

TEST(SbDriver, NoCardEndsTheProgramWithTheMessage) {
  // The cast gives both list elements the same type, which the braced list needs.
  for (std::uint16_t model : {NO_CARD, std::uint16_t{0x0405}}) {
    TestMachine m({}, with_card(model));
    start_units();
    // Port digit 0 is 200h: the 16 sits at 220h, so nothing answers there either.
    int code = run_to_exit([] { sound::sb_init(0, 5, 1, 44100, 1, 1, 1); });
    EXPECT_EQ(code, 0);
    EXPECT_NE(m->stdout_transcript().find("Unable to reset DSP.\r\n"), std::string::npos);
    // A failed sb_init must not leave a device registered.
    EXPECT_EQ(sound::sound_device, nullptr);
  }
}

TEST(SbDriver, SingleCycleCardIsRestartedFromItsInterrupt) {
  TestMachine m({}, with_card(0x0105));
  start_units();
  sound::sb_init(2, 5, 1, 44100, 1, 1, 1);
  SbDsp& dsp = *m.pc().sound_blaster;
  // 65 521 bytes at 21 739 Hz: a block ends after about 3 seconds.
  m->wait_until(m->now() + 7 * NS_PER_SECOND);
  // 65521 / 21739 is 3.01 s, so blocks end at about 3.01 s and 6.03 s. At 7 s a third is under
  // way, which takes two restarts.
  EXPECT_EQ(dsp.blocks_completed(), 2u);
  EXPECT_TRUE(dsp.playing());
  EXPECT_FALSE(dsp.auto_init());
  sound::sb_shutdown();
}

TEST(SbDriver, ShutdownRestoresTimerVectorsCardAndDmaInOrder) {
  TestMachine m({}, with_card(0x0405));
  start_units();
  // Taken before sb_init hooks them. IRQ 0 uses vector 08h, and IRQ 5, the line passed to sb_init,
  // uses 08h + 5 = 0Dh.
  FarPtr timer_vector = m->get_vector(0x08);
  FarPtr card_vector = m->get_vector(0x0D);
  std::uint8_t mask = m->in8(0x21);
  sound::sb_init(2, 5, 5, 44100, 1, 1, 1);
  m->wait_until(m->now() + 100 * NS_PER_MS);
  EXPECT_NE(m->get_vector(0x08), timer_vector);
  EXPECT_NE(m->get_vector(0x0D), card_vector);

  // The shutdown runs from the exit chain.
  int code = run_to_exit([] { halt(0); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(m->get_vector(0x08), timer_vector);
  EXPECT_EQ(m->get_vector(0x0D), card_vector);
  // Bit 5 of the mask belongs to IRQ 5; the other bits must be as they were before sb_init.
  EXPECT_EQ(m->in8(0x21), mask & ~0x20);  // the card's line is left unmasked
  // Mode 3 is the BIOS's own setting for the timer channel.
  EXPECT_EQ(m.pc().pit.mode(), 3);
  EXPECT_FALSE(m.pc().sound_blaster->playing());
  EXPECT_EQ(exit_proc, nullptr);
}

TEST(SbDriver, ShutdownOrder) {
  for (std::uint16_t model : {0x0405, 0x0302}) {
    bool sb16 = model == 0x0405;
    TestMachine m({}, with_card(model));
    start_units();
    sound::sb_init(2, 5, sb16 ? 5 : 1, 44100, 1, 1, 1);
    m->wait_until(m->now() + 50 * NS_PER_MS);
    m->start_trace();
    sound::sb_shutdown();
    std::vector<PortAccess> trace = m->stop_trace();
    std::vector<std::string> steps;
    // Joins repeats that follow each other directly, so a step made of several writes counts once.
    // A step that comes back after another one is listed again, as "dsp reset" is.
    auto note = [&](const std::string& s) {
      if (steps.empty() || steps.back() != s) steps.push_back(s);
    };
    for (const PortAccess& a : trace) {
      if (!a.write) continue;
      if (a.port == 0x43 && a.value == 0x30) note("timer stop");
      if (a.port == 0x43 && a.value == 0x36) note("timer restore");
      if (a.port == 0x21) note("irq mask");
      // A reset writes 1 and then 0 to 226h; matching only the 1 marks its beginning.
      if (a.port == 0x226 && a.value == 1) note("dsp reset");
      if (a.port == 0x22C) note("dsp " + std::to_string(a.value));
      // 05h sets the mask for channel 1 of a DMA controller. At 0Ah that is channel 1, at D4h on
      // the second controller it is channel 5, so one value serves both cards.
      if ((a.port == 0xD4 && a.value == 0x05) || (a.port == 0x0A && a.value == 0x05))
        note("dma mask");
      if (a.port == 0x225) note("pro mixer");
    }
    std::vector<std::string> expected = {"timer stop", "timer restore", "irq mask", "dsp reset"};
    // The pause command depends on the transfer size: D5h for 16-bit, D0h for 8-bit. The older
    // card is also sent D3h, speaker off.
    if (sb16) {
      expected.push_back("dsp 213");  // D5h
    } else {
      expected.push_back("dsp 208");  // D0h
      expected.push_back("dsp 211");  // D3h
    }
    expected.push_back("dma mask");
    expected.push_back("dsp reset");
    if (!sb16) expected.push_back("pro mixer");
    EXPECT_EQ(steps, expected);
  }
}
