// The FOSSIL driver on interrupt 14h over the UART, against a scripted line: what a door
// sees in AX, what reaches the caller, and that a vanished or stalled caller never hangs it.
#include "platform/services/fossil.h"

#include <gtest/gtest.h>

#include "platform/chips/pic.h"
#include "platform/chips/uart.h"
#include "tests/support/scripted_link.h"
#include "tests/support/test_machine.h"

namespace {

struct FossilRig {
  ScriptedLink link;
  TestMachine m{config(link)};

  static MachineConfig config(ScriptedLink& l) {
    MachineConfig c;
    c.serial_link = &l;
    return c;
  }
  Regs call(std::uint8_t ah, std::uint8_t al = 0) {
    Regs r;
    r.ax = static_cast<std::uint16_t>((ah << 8) | al);
    r.dx = 0;
    m->int86(0x14, r);
    return r;
  }
  std::uint16_t status() { return call(0x03).ax; }
  void send(std::string_view text) {
    for (char c : text) call(0x01, static_cast<std::uint8_t>(c));
  }
  void init() { ASSERT_EQ(call(0x04).ax, FOSSIL_SIGNATURE); }
};

TEST(Fossil, AbsentWithoutALink) {
  TestMachine m;
  Regs r;
  r.ax = 0x0400;
  m->int86(0x14, r);
  EXPECT_NE(r.ax, FOSSIL_SIGNATURE);
}

TEST(Fossil, InitAnswersAndStatusShowsTheLine) {
  FossilRig rig;
  Regs r = rig.call(0x04);
  EXPECT_EQ(r.ax, FOSSIL_SIGNATURE);
  EXPECT_EQ(r.bx & 0xFF, 0x1A);  // highest function
  std::uint16_t s = rig.status();
  EXPECT_EQ(s & FOSSIL_DCD, FOSSIL_DCD);
  EXPECT_EQ(s & FOSSIL_AL_ALWAYS, FOSSIL_AL_ALWAYS);
  EXPECT_EQ(s & (FOSSIL_TX_EMPTY | FOSSIL_TX_ROOM), FOSSIL_TX_EMPTY | FOSSIL_TX_ROOM);
  EXPECT_EQ(s & FOSSIL_DATA_READY, 0);
  // Only port 0 (COM1) is served.
  Regs other;
  other.ax = 0x0400;
  other.dx = 1;
  rig.m->int86(0x14, other);
  EXPECT_NE(other.ax, FOSSIL_SIGNATURE);
}

TEST(Fossil, TransmitsInOrderAndDrains) {
  FossilRig rig;
  rig.init();
  rig.send("Hello, caller\r\n");
  EXPECT_EQ(rig.status() & FOSSIL_TX_EMPTY, 0);  // still on the line at 115200 bit/s
  rig.call(0x08);
  EXPECT_EQ(rig.link.sent, "Hello, caller\r\n");
  EXPECT_EQ(rig.status() & FOSSIL_TX_EMPTY, FOSSIL_TX_EMPTY);
}

TEST(Fossil, ReceivesWhatArrivesAndPeeks) {
  FossilRig rig;
  rig.init();
  rig.link.arrive(5 * NS_PER_MS, "ab\x1b[A");
  EXPECT_EQ(rig.call(0x0C).ax, 0xFFFF);  // nothing yet
  Regs r = rig.call(0x02);               // waits for it
  EXPECT_EQ(r.ax, 'a');
  EXPECT_GE(rig.m->now(), 5 * NS_PER_MS);
  while ((rig.status() & FOSSIL_DATA_READY) == 0) {
  }
  EXPECT_EQ(rig.call(0x0C).ax, 'b');
  std::string rest;
  for (int i = 0; i < 4; ++i) rest.push_back(static_cast<char>(rig.call(0x02).al()));
  EXPECT_EQ(rest, "b\x1b[A");
}

TEST(Fossil, ACallerWhoStopsReadingBlocksTransmitInVirtualTime) {
  FossilRig rig;
  rig.init();
  rig.link.cts = false;
  rig.link.cts_at = 200 * NS_PER_MS;
  std::string text;
  for (std::size_t i = 0; i < FOSSIL_TX_SIZE + 300; ++i)
    text.push_back(static_cast<char>('a' + i % 26));
  rig.send(text);  // the ring fills; the rest waits until the caller reads again
  EXPECT_GE(rig.m->now(), 200 * NS_PER_MS);
  rig.call(0x08);
  EXPECT_EQ(rig.link.sent, text);
}

TEST(Fossil, ACallerWhoReadsNothingForTwoMinutesIsHungUp) {
  struct Case {
    VirtualTime reads_again_at;
    bool hung_up;
  } cases[] = {{119 * NS_PER_SECOND, false}, {NEVER, true}};
  for (const Case& c : cases) {
    for (bool draining : {false, true}) {
      FossilRig rig;
      rig.init();
      rig.link.cts = false;
      rig.link.cts_at = c.reads_again_at;
      std::size_t count = draining ? 10 : FOSSIL_TX_SIZE + 10;
      Regs r;
      for (std::size_t i = 0; i < count; ++i) r = rig.call(0x01, 'x');
      if (draining) rig.call(0x08);
      EXPECT_EQ(rig.link.hung_up, c.hung_up) << draining;
      EXPECT_EQ(rig.status() & FOSSIL_DCD, c.hung_up ? 0 : FOSSIL_DCD) << draining;
      if (c.hung_up) {
        EXPECT_GE(rig.m->now(), 120 * NS_PER_SECOND);
        EXPECT_LT(rig.m->now(), 121 * NS_PER_SECOND);
        if (!draining) {
          EXPECT_EQ(r.ax & FOSSIL_TIMEOUT, FOSSIL_TIMEOUT);
        }
      } else {
        rig.call(0x08);
        EXPECT_EQ(rig.link.sent.size(), count);
      }
    }
  }
}

TEST(Fossil, ACallerWhoVanishesMidSendIsALostCarrier) {
  FossilRig rig;
  rig.init();
  rig.link.cts = false;  // never reads again, then hangs up
  rig.link.drop_at = 50 * NS_PER_MS;
  Regs r;
  for (std::size_t i = 0; i < FOSSIL_TX_SIZE + 10; ++i) r = rig.call(0x01, 'x');
  EXPECT_EQ(r.ax & FOSSIL_TIMEOUT, FOSSIL_TIMEOUT);
  EXPECT_EQ(r.ax & FOSSIL_DCD, 0);
  rig.call(0x08);                                                 // drain returns: no carrier
  EXPECT_EQ(rig.call(0x02).ax & FOSSIL_TIMEOUT, FOSSIL_TIMEOUT);  // and so does a receive
  EXPECT_TRUE(rig.link.sent.empty());
}

TEST(Fossil, ReceiveFlowControlLosesNothingWhileTheProgramIsBusy) {
  FossilRig rig;
  rig.init();
  std::string flood;
  for (int i = 0; i < 3000; ++i) flood.push_back(static_cast<char>(i % 251));
  rig.link.arrive(0, flood);
  rig.m->wait_until(5 * NS_PER_SECOND);  // the program reads nothing for a while
  std::uint16_t s = rig.status();
  EXPECT_EQ(s & FOSSIL_OVERRUN, 0);
  EXPECT_GT(rig.link.waiting(), 0u);  // RTS held the rest back at the modem
  std::string got;
  while (got.size() < flood.size()) got.push_back(static_cast<char>(rig.call(0x02).al()));
  EXPECT_EQ(got, flood);
}

TEST(Fossil, LoweringDtrHangsUpAndBreakReachesTheLine) {
  FossilRig rig;
  rig.init();
  rig.call(0x1A, 1);
  rig.call(0x1A, 0);
  EXPECT_EQ(rig.link.breaks, 1);
  rig.call(0x06, 0);
  EXPECT_TRUE(rig.link.hung_up);
  EXPECT_EQ(rig.status() & FOSSIL_DCD, 0);
}

TEST(Fossil, PurgeDropsWhatIsNotYetOnTheLine) {
  FossilRig rig;
  rig.init();
  rig.link.cts = false;
  rig.send("discarded");
  rig.call(0x09);
  rig.link.cts = true;
  rig.call(0x08);
  EXPECT_TRUE(rig.link.sent.empty());
  EXPECT_EQ(rig.status() & FOSSIL_TX_EMPTY, FOSSIL_TX_EMPTY);
}

TEST(Fossil, DeinitGivesTheInterruptBack) {
  FossilRig rig;
  FarPtr before = rig.m->get_vector(0x0C);
  std::uint8_t mask_before = rig.m->in8(0x21);
  rig.init();
  EXPECT_NE(rig.m->get_vector(0x0C), before);
  EXPECT_EQ(rig.m->in8(0x21) & 0x10, 0);
  rig.call(0x05);
  EXPECT_EQ(rig.m->get_vector(0x0C), before);
  EXPECT_EQ(rig.m->in8(0x21), mask_before);
}

// The UART at its ports, as a driver finds it before anyone programs it.
TEST(Uart, RegistersAtThePorts) {
  ScriptedLink link;
  link.up = false;
  MachineConfig c;
  c.serial_link = &link;
  TestMachine m(c);
  struct Case {
    const char* what;
    std::uint16_t reg;
    std::uint8_t mask, expected;
  };
  const Case cases[] = {
      {"transmitter empty", UART_LSR, 0xFF, LSR_THR_EMPTY | LSR_TX_EMPTY},
      {"no carrier, no CTS", UART_MSR, 0xF0, 0x00},
      {"no interrupt", UART_IIR, 0xFF, IIR_NONE},
  };
  for (const Case& k : cases)
    EXPECT_EQ(m->in8(static_cast<std::uint16_t>(COM1_BASE + k.reg)) & k.mask, k.expected) << k.what;
  m->out8(COM1_BASE + UART_SCR, 0x5A);
  EXPECT_EQ(m->in8(COM1_BASE + UART_SCR), 0x5A);
  m->out8(COM1_BASE + UART_LCR, LCR_DLAB | 0x03);
  m->out8(COM1_BASE + UART_DATA, 0x01);  // 115200 bit/s
  m->out8(COM1_BASE + UART_IER, 0x00);
  EXPECT_EQ(m->in8(COM1_BASE + UART_DATA), 0x01);
  m->out8(COM1_BASE + UART_LCR, 0x03);
  m->out8(COM1_BASE + UART_IIR, 0x01);
  EXPECT_EQ(m->in8(COM1_BASE + UART_IIR), IIR_FIFOS_ON | IIR_NONE);
  link.up = true;
  m->wait_until(m->now() + NS_PER_MS);
  EXPECT_EQ(m->in8(COM1_BASE + UART_MSR) & 0xF0, MSR_DCD | MSR_DSR | MSR_CTS);
}

// With nothing plugged in the port is left out of the boundary-by-boundary questions: its
// own writes must still bring the shift register's event in. A cable plugged in later (a
// socket the program names) makes it a port whose line is watched at every boundary again.
TEST(Uart, AnEmptyPortSendsInCharacterTimeAndAPluggedOneHearsItsLine) {
  TestMachine m;
  Uart& com1 = m.pc().com1;
  auto lsr = [&] { return m->in8(COM1_BASE + UART_LSR); };
  // Busy I/O rather than a wait: a port whose event the machine never learnt of would make
  // a wait spin on the spot instead of failing.
  auto run_for = [&](VirtualTime span) {
    const VirtualTime end = m->now() + span;
    while (m->now() < end) (void)m->in8(0x80);
  };
  m->io_boundary();
  m->out8(COM1_BASE + UART_DATA, 'x');
  EXPECT_EQ(lsr() & LSR_TX_EMPTY, 0) << "the byte is still in the shift register";
  run_for(com1.character_time());
  EXPECT_EQ(lsr() & LSR_TX_EMPTY, LSR_TX_EMPTY) << "the byte never left an empty port";

  ScriptedLink link;
  com1.plug(&link);
  m->out8(COM1_BASE + UART_MCR, MCR_DTR | MCR_RTS);
  m->io_boundary();
  const VirtualTime at = m->now() + 5 * NS_PER_MS;
  link.arrive(at, "A");  // known to the link only, after the port last looked
  run_for(at + 2 * com1.character_time() - m->now());
  ASSERT_EQ(lsr() & LSR_DATA_READY, LSR_DATA_READY) << "the caller's byte was never seen";
  EXPECT_EQ(m->in8(COM1_BASE + UART_DATA), 'A');
}

}  // namespace
