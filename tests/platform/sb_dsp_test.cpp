// The Sound Blaster DSP: reset and version per model, which commands each version takes,
// playback through the DMA controller in virtual time, block interrupts and their
// acknowledgement, the Pro's stereo and filter bits, speaker, pause and high-speed mode.
#include "platform/chips/sb_dsp.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/chips/dma8237.h"
#include "platform/chips/pic.h"
#include "tests/support/audio_capture.h"
#include "tests/support/test_machine.h"

namespace {
constexpr std::uint16_t BASE = 0x220;
constexpr std::uint32_t BUFFER = 0x2F000;

// A card by its DSP version; NO_CARD leaves the ports empty.
constexpr std::uint16_t NO_CARD = 0;
std::optional<SbCard> with_card(std::uint16_t version) {
  if (version == NO_CARD) return std::nullopt;
  SbCard card;
  card.version = version;
  return card;
}

class Card {
 public:
  explicit Card(std::uint16_t model) : m_({}, with_card(model)) {
    m_->set_audio_sink(&capture);
    m_->out8(0x21, 0x01);  // the PIT's interrupt stays out of the way
  }
  Machine& m() { return *m_; }
  SbDsp& dsp() { return *m_.pc().sound_blaster; }
  Pc& pc() { return m_.pc(); }

  bool reset() {
    m_->out8(BASE + 6, 1);
    m_->out8(BASE + 6, 0);
    return (m_->in8(BASE + 0xE) & 0x80) && m_->in8(BASE + 0xA) == 0xAA;
  }
  void write(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) m_->out8(BASE + 0xC, b);
  }
  std::vector<std::uint8_t> answers() {
    std::vector<std::uint8_t> out;
    while (m_->in8(BASE + 0xE) & 0x80) out.push_back(m_->in8(BASE + 0xA));
    return out;
  }
  void mixer(std::uint8_t reg, std::uint8_t value) {
    m_->out8(BASE + 4, reg);
    m_->out8(BASE + 5, value);
  }
  // An auto-initialise (or single-cycle) read transfer of `length` bytes on a channel.
  void program_dma(int channel, std::uint16_t length, bool auto_init = true) {
    static constexpr std::uint8_t PAGE[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    bool words = channel >= 4;
    std::uint16_t io = words ? 0xC0 : 0x00;
    int step = words ? 2 : 1;
    auto reg = [&](int r) { return static_cast<std::uint16_t>(io + r * step); };
    auto c = static_cast<std::uint8_t>(channel & 3);
    m_->out8(reg(10), c | 4);
    m_->out8(reg(11), static_cast<std::uint8_t>((auto_init ? 0x58 : 0x48) + c));
    m_->out8(PAGE[channel], static_cast<std::uint8_t>(BUFFER >> 16));
    m_->out8(reg(12), 0);
    std::uint32_t address = words ? BUFFER / 2 : BUFFER;
    std::uint16_t count = static_cast<std::uint16_t>((words ? length / 2 : length) - 1);
    m_->out8(reg(2 * c), static_cast<std::uint8_t>(address));
    m_->out8(reg(2 * c), static_cast<std::uint8_t>(address >> 8));
    m_->out8(reg(2 * c + 1), static_cast<std::uint8_t>(count));
    m_->out8(reg(2 * c + 1), static_cast<std::uint8_t>(count >> 8));
    m_->out8(reg(10), c);
  }
  // Counts the card's interrupts on IRQ 5, acknowledging them at `ack_port` (0 = never).
  void count_irqs(std::uint16_t ack_port) {
    m_->set_vector(0x0D, m_->install_native([this, ack_port](Regs&) {
      ++irqs;
      if (ack_port != 0) m_->in8(ack_port);
      m_->out8(0x20, 0x20);
    }));
  }

  AudioCapture capture;
  int irqs = 0;

 private:
  TestMachine m_;
};

struct ModelRow {
  std::uint16_t model;
  std::uint8_t major, minor;
  bool mixer;
};
constexpr ModelRow MODEL_ROWS[] = {
    {0x0105, 1, 5, false}, {0x0200, 2, 0, false}, {0x0201, 2, 1, false},
    {0x0302, 3, 2, true},  {0x0405, 4, 5, true},
};
}  // namespace

TEST(SbDsp, EveryModelResetsAndReportsItsVersion) {
  for (const ModelRow& row : MODEL_ROWS) {
    Card card(row.model);
    SCOPED_TRACE(static_cast<int>(row.major) * 100 + row.minor);
    EXPECT_EQ(card.m().in8(BASE + 0xE) & 0x80, 0);  // nothing to read before a reset
    ASSERT_TRUE(card.reset());
    card.write({0xE1});
    EXPECT_EQ(card.answers(), (std::vector<std::uint8_t>{row.major, row.minor}));
    card.mixer(0x22, 0x99);
    card.m().out8(BASE + 4, 0x22);
    EXPECT_EQ(card.m().in8(BASE + 5), row.mixer ? 0x99 : 0xFF);
  }
}

TEST(SbDsp, NoCardLeavesThePortsEmpty) {
  Card card(NO_CARD);
  EXPECT_EQ(card.pc().sound_blaster.get(), nullptr);
  EXPECT_FALSE(card.reset());
  for (std::uint16_t p = BASE; p < BASE + 16; ++p) EXPECT_EQ(card.m().in8(p), 0xFF) << p;
}

TEST(SbDsp, CommandsAVersionDoesNotKnowAreIgnoredWithoutArguments) {
  // 48h (block length) arrived with 2.00 and 41h (output rate) with the 16: a DSP without
  // them takes the next byte, E1h, as a command and answers its version.
  struct Row {
    std::uint16_t model;
    std::uint8_t command;
    std::size_t answered;
  };
  constexpr Row rows[] = {{0x0105, 0x48, 2}, {0x0200, 0x48, 0}, {0x0302, 0x41, 2},
                          {0x0405, 0x41, 0}, {0x0200, 0xB6, 2}, {0x0200, 0x00, 2}};
  for (const Row& row : rows) {
    Card card(row.model);
    SCOPED_TRACE(row.command);
    ASSERT_TRUE(card.reset());
    card.write({row.command, 0xE1});
    EXPECT_EQ(card.answers().size(), row.answered);
  }
}

TEST(SbDsp, AnEmptyReadRepeatsTheLastByteAndIdentificationInverts) {
  Card card(0x0201);
  ASSERT_TRUE(card.reset());
  card.write({0xE0, 0x5A});
  EXPECT_EQ(card.answers(), (std::vector<std::uint8_t>{0xA5}));
  EXPECT_EQ(card.m().in8(BASE + 0xA), 0xA5);
  EXPECT_EQ(card.m().in8(BASE + 0xC) & 0x80, 0);  // always ready for a byte
}

TEST(SbDsp, HighSpeedAutoInitPlaysTheBufferInVirtualTime) {
  Card card(0x0201);
  constexpr std::uint16_t LENGTH = 256;
  for (std::uint32_t i = 0; i < LENGTH; ++i)
    card.m().write8(BUFFER + i, static_cast<std::uint8_t>(i));
  card.count_irqs(BASE + 0xE);
  ASSERT_TRUE(card.reset());
  card.program_dma(1, LENGTH);
  card.write({0xD1, 0x40, 233, 0x48, 99, 0});  // 43 478 bytes a second, blocks of 100
  card.write({0x90});
  VirtualTime start = card.m().now();  // the moment the command took effect
  EXPECT_TRUE(card.dsp().high_speed());
  card.write({0xE1});  // not read in high-speed mode
  EXPECT_TRUE(card.answers().empty());

  card.m().wait_until(start + 10 * NS_PER_MS);
  // 10 ms at 23 us a byte: 434 bytes, so 4 blocks ended.
  EXPECT_EQ(card.irqs, 4);
  card.m().in8(0x08);  // reading a register lets the card catch up to now
  std::uint64_t fetched = (card.m().now() - start) / 23'000;
  EXPECT_EQ(card.pc().dma.current_count(1), LENGTH - 1 - fetched % LENGTH);

  card.m().out8(BASE + 6, 1);  // a reset ends high-speed mode and the transfer
  fetched = (card.m().now() - start) / 23'000;
  EXPECT_FALSE(card.dsp().playing());
  ASSERT_TRUE(card.reset());
  ASSERT_EQ(card.capture.frames(), fetched);
  for (std::size_t i = 0; i < fetched; ++i) {
    auto expect = static_cast<std::int16_t>((static_cast<int>(i % LENGTH) - 128) * 256);
    ASSERT_EQ(card.capture.left(i), expect) << i;
    ASSERT_EQ(card.capture.right(i), expect) << i;
  }
  EXPECT_EQ(card.capture.writes.front().rate, 43478u);
  card.write({0xE1});
  EXPECT_EQ(card.answers().size(), 2u);
}

// The frames of a batch may reach the sink a little late, where the host sleeps: never as
// much as a frame of the screen (what is heard stays in time with what is seen). A block's
// end raises the interrupt the program waits for, and is never put off.
TEST(SbDsp, ABatchMayReachTheSinkLateButABlockEndsOnTime) {
  constexpr VirtualTime SCREEN_FRAME = NS_PER_SECOND / 70;
  struct Row {
    std::uint16_t block;  // bytes
    bool late;            // the first event may run late
  };
  for (const Row row : {Row{4000, true}, Row{100, false}}) {
    Card card(0x0201);
    card.count_irqs(BASE + 0xE);
    ASSERT_TRUE(card.reset());
    card.program_dma(1, 8000);
    const auto count = static_cast<std::uint16_t>(row.block - 1);
    card.write({0xD1, 0x40, 233, 0x48, static_cast<std::uint8_t>(count),
                static_cast<std::uint8_t>(count >> 8), 0x90});
    const SbDsp& dsp = card.dsp();
    ASSERT_NE(dsp.next_event(), NEVER);
    if (row.late) {
      EXPECT_GT(dsp.latest_event(), dsp.next_event()) << row.block;
      EXPECT_LT(dsp.latest_event() - dsp.next_event(), SCREEN_FRAME) << row.block;
    } else {
      EXPECT_EQ(dsp.latest_event(), dsp.next_event()) << row.block;
    }
  }
}

TEST(SbDsp, UnacknowledgedInterruptIsNotRaisedAgain) {
  Card card(0x0200);
  card.count_irqs(0);
  ASSERT_TRUE(card.reset());
  card.program_dma(1, 64);
  card.write({0xD1, 0x40, 0xD2, 0x48, 15, 0, 0x1C});
  card.m().wait_until(card.m().now() + 5 * NS_PER_MS);
  EXPECT_EQ(card.irqs, 1);
  EXPECT_GT(card.dsp().blocks_completed(), 5u);
}

TEST(SbDsp, SingleCycleBlockEndsWithOneInterrupt) {
  Card card(0x0105);
  card.count_irqs(BASE + 0xE);
  ASSERT_TRUE(card.reset());
  card.program_dma(1, 256);
  card.write({0xD1, 0x40, 0xD2, 0x14, 99, 0});
  card.m().wait_until(card.m().now() + 20 * NS_PER_MS);
  EXPECT_EQ(card.irqs, 1);
  EXPECT_FALSE(card.dsp().playing());
  EXPECT_EQ(card.capture.frames(), 100u);
  EXPECT_EQ(card.pc().dma.current_count(1), 255 - 100);
}

TEST(SbDsp, SpeakerGatesTheOutputBeforeThe16) {
  for (std::uint16_t model : {0x0200, 0x0405}) {
    Card card(model);
    for (std::uint32_t i = 0; i < 64; ++i) card.m().write8(BUFFER + i, 0xC0);
    ASSERT_TRUE(card.reset());
    card.program_dma(1, 64);
    card.write({0xD3, 0x40, 0xD2, 0x14, 31, 0});  // speaker off, then 32 bytes
    card.m().wait_until(card.m().now() + 5 * NS_PER_MS);
    ASSERT_EQ(card.capture.frames(), 32u);
    EXPECT_EQ(card.capture.left(5), model == 0x0405 ? 0x4000 : 0);
  }
}

TEST(SbDsp, ProMixerSelectsStereoAndTheFilter) {
  for (bool filter : {false, true}) {
    Card card(0x0302);
    for (std::uint32_t i = 0; i < 64; i += 2) {
      card.m().write8(BUFFER + i, 0xC0);      // left
      card.m().write8(BUFFER + i + 1, 0x40);  // right
    }
    ASSERT_TRUE(card.reset());
    card.mixer(0x0E, filter ? 0x02 : 0x22);
    card.program_dma(1, 64);
    card.write({0xD1, 0x40, 233, 0x48, 63, 0, 0x90});
    card.m().wait_until(card.m().now() + 2 * NS_PER_MS);
    ASSERT_GE(card.capture.frames(), 32u);
    EXPECT_EQ(card.capture.writes.front().rate, 21739u);
    EXPECT_TRUE(card.dsp().stereo());
    if (filter) {
      EXPECT_GT(card.capture.left(0), 0);
      EXPECT_LT(card.capture.left(0), 0x4000);  // the step rises through the low-pass
      EXPECT_GT(card.capture.left(20), card.capture.left(0));
    } else {
      EXPECT_EQ(card.capture.left(0), 0x4000);
      EXPECT_EQ(card.capture.right(0), -0x4000);
    }
  }
}

TEST(SbDsp, Sb16SixteenBitStereoAcknowledgesOn2xF) {
  Card card(0x0405);
  for (std::uint32_t i = 0; i < 64; ++i)
    card.m().write16(BUFFER + 2 * i, static_cast<std::uint16_t>(i % 2 ? -1000 : 1000));
  card.count_irqs(BASE + 0xE);  // the wrong port: the 16-bit interrupt stays pending
  ASSERT_TRUE(card.reset());
  card.program_dma(5, 128);
  card.write({0x41, 0xAC, 0x44, 0xB6, 0x30, 31, 0});  // 44 100 Hz, signed stereo, 32 words
  EXPECT_TRUE(card.dsp().sixteen_bit() && card.dsp().stereo());
  card.m().wait_until(card.m().now() + 5 * NS_PER_MS);
  EXPECT_EQ(card.irqs, 1);
  card.m().out8(BASE + 4, 0x82);
  EXPECT_EQ(card.m().in8(BASE + 5), 0x02);  // 16-bit interrupt pending
  card.m().in8(BASE + 0xF);
  card.count_irqs(BASE + 0xF);
  card.irqs = 0;
  std::uint64_t blocks = card.dsp().blocks_completed();
  card.m().wait_until(card.m().now() + 10 * NS_PER_MS);
  EXPECT_GE(card.irqs, 27);  // 16 frames a block: 441 frames in 10 ms
  EXPECT_EQ(static_cast<std::uint64_t>(card.irqs), card.dsp().blocks_completed() - blocks);
  EXPECT_EQ(card.capture.writes.front().rate, 44100u);
  EXPECT_EQ(card.capture.left(3), 1000);
  EXPECT_EQ(card.capture.right(3), -1000);
}

TEST(SbDsp, PauseHoldsTheCountAndExitAutoInitEndsAfterTheBlock) {
  Card card(0x0405);
  card.count_irqs(BASE + 0xE);
  ASSERT_TRUE(card.reset());
  card.program_dma(1, 1000);
  Dma8237& dma = card.pc().dma;
  card.write({0x41, 0x27, 0x10, 0xC6, 0x00, 0xFF, 0x01});  // 10 000 Hz, blocks of 512
  card.m().wait_until(card.m().now() + 10 * NS_PER_MS);
  card.write({0xD0});
  std::uint16_t held = dma.current_count(1);
  card.m().wait_until(card.m().now() + 10 * NS_PER_MS);
  card.m().in8(0x08);  // a register read lets the card catch up: nothing to catch
  EXPECT_EQ(dma.current_count(1), held);
  card.write({0xD4, 0xDA});
  card.m().wait_until(card.m().now() + 200 * NS_PER_MS);
  EXPECT_FALSE(card.dsp().playing());
  EXPECT_EQ(card.irqs, 1);
  EXPECT_EQ(card.capture.frames(), 512u);
}
