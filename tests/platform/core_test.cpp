// The virtual PC's core: timer ticks, interrupt delivery, the exit chain and DOS files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/chips/pic.h"
#include "platform/chips/pit.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "platform/services/bios_timer.h"
#include "tests/support/scoped_red_zones.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_machine.h"

TEST(Timer, BiosTicksAt18Point2HzAndRollsOverAtMidnight) {
  TestMachine m;
  m->wait_until(NS_PER_SECOND);
  EXPECT_EQ(bios_tick_count(*m), 18u);  // 65 536 counts at 1 193 182 Hz: 54.9 ms each
  m->write32(BDA_TICK_COUNT, TICKS_PER_DAY - 1);
  m->wait_until(NS_PER_SECOND + 60 * NS_PER_MS);
  EXPECT_EQ(bios_tick_count(*m), 0u);
  EXPECT_EQ(m->read8(BDA_MIDNIGHT_FLAG), 1);
}

TEST(Timer, OneShotModeFiresOnceAtTerminalCount) {
  TestMachine m;
  int fired = 0;
  VirtualTime at = 0;
  m->set_vector(0x08, m->install_native([&](Regs&) {
    ++fired;
    at = m->now();
    m->out8(0x20, 0x20);
  }));
  VirtualTime start = m->now();
  m->out8(0x43, 0x30);
  m->out8(0x40, 11931 & 0xFF);
  m->out8(0x40, 11931 >> 8);
  m->wait_until(start + 50 * NS_PER_MS);
  EXPECT_EQ(fired, 1);
  EXPECT_NEAR(static_cast<double>(at - start), 10'000'000.0, 10'000.0);
}

TEST(Pic, MaskedRequestWaitsAndHigherPriorityNests) {
  TestMachine m;
  std::vector<int> order;
  m->out8(0x21, 0x01);  // keep the timer out of the way
  m->set_vector(0x0D, m->install_native([&](Regs&) {
    order.push_back(5);
    m.pc().pic.raise(7);  // lower priority: must wait for our EOI
    m->sti();
    order.push_back(50);
    m->out8(0x20, 0x20);
  }));
  m->set_vector(0x0F, m->install_native([&](Regs&) {
    order.push_back(7);
    m->out8(0x20, 0x20);
  }));
  m->out8(0x21, 0x21);  // mask IRQ 5 too
  m.pc().pic.raise(5);
  m->io_boundary();
  EXPECT_TRUE(order.empty());
  m->out8(0x21, 0x01);
  EXPECT_EQ(order, (std::vector<int>{5, 50, 7}));
}

namespace {
std::vector<int> exit_trace;
ExitProc saved_a = nullptr;
ExitProc saved_b = nullptr;
void exit_a() {
  exit_proc = saved_a;
  exit_trace.push_back(1);
}
void exit_b() {
  exit_proc = saved_b;
  exit_trace.push_back(2);
}
}  // namespace

TEST(Runtime, HaltRunsExitChainLastInstalledFirst) {
  TestMachine m;
  exit_trace.clear();
  saved_a = exit_proc;
  exit_proc = exit_a;
  saved_b = exit_proc;
  exit_proc = exit_b;
  try {
    halt(3);
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_EQ(exit_trace, (std::vector<int>{2, 1}));
}

// The layers of an exit: halt is the run time's (exit chain first), function 4Ch is DOS's and
// only ends the process. A handler on int 21h sees halt's request come after the chain.
TEST(Runtime, HaltRunsTheChainThenAsksDosWhichOnlyEnds) {
  TestMachine m;
  exit_trace.clear();
  static FarPtr dos;
  dos = m->get_vector(0x21);
  m->set_vector(0x21, m->install_native([](Regs& r) {
    if (r.ah() == 0x4C) exit_trace.push_back(100 + r.al());
    machine().call_far(dos, r);
  }));
  saved_a = exit_proc;
  exit_proc = exit_a;
  int code = -1;
  try {
    halt(3);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 3);
  EXPECT_EQ(exit_trace, (std::vector<int>{1, 103}));

  exit_trace.clear();
  saved_a = exit_proc;
  exit_proc = exit_a;
  Regs r;
  r.ax = 0x4C07;
  try {
    m->int86(0x21, r);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 7);
  EXPECT_EQ(exit_trace, (std::vector<int>{107})) << "function 4Ch ran the exit chain";
  exit_proc = nullptr;
}

// The machine knows nothing of halt: a close request reaches the program through the
// handler the run time installed, at the next I/O boundary, with the exit chain.
TEST(Runtime, CloseRequestEndsThroughTheRunTimesHandler) {
  TestMachine m;
  exit_trace.clear();
  saved_a = exit_proc;
  exit_proc = exit_a;
  m->request_close(9);
  EXPECT_TRUE(exit_trace.empty()) << "nothing happens before an I/O boundary";
  int code = -1;
  try {
    (void)m->in8(0x61);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 9);
  EXPECT_EQ(exit_trace, (std::vector<int>{1}));
}

TEST(Dos, FilesRoundTripCaseBlindAndExclusiveCreate) {
  ScratchDir scratch("dos");
  const auto& dir = scratch.path();
  { std::ofstream(dir / "cp-quern.s3m") << "abc"; }
  MachineConfig cfg;
  cfg.dos_dir = dir.string();
  TestMachine m(cfg);
  std::uint16_t h = 0;
  ASSERT_EQ(dos_open("CP-QUERN.S3M", DOS_READ, h), 0);
  char buf[8] = {};
  std::uint32_t got = 0;
  ASSERT_EQ(dos_read_host(h, buf, 8, got), 0);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_create_new("cp-quern.s3m", h), DOS_FILE_EXISTS);
  EXPECT_EQ(dos_open("missing.dat", DOS_READ, h), DOS_FILE_NOT_FOUND);
  ASSERT_EQ(dos_create("temp.dat", h), 0);
  std::uint32_t put = 0;
  ASSERT_EQ(dos_write_host(h, "hello", 5, put), 0);
  std::uint32_t pos = 0;
  EXPECT_EQ(dos_seek(h, 0, DosSeek::end, pos), 0);
  EXPECT_EQ(pos, 5u);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "temp.dat"), 5u);
  EXPECT_EQ(dos_delete("TEMP.DAT"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "temp.dat"));
  EXPECT_EQ(dos_delete("../etc"), DOS_FILE_NOT_FOUND);  // never leaves the directory
}

TEST(Heap, FirstFitCoalescesAndReportsLargestBlock) {
  const ScopedRedZones bare(false);  // the exact layout
  MachineConfig cfg;
  cfg.heap_kib = 64;
  TestMachine m(cfg);
  EXPECT_EQ(heap_max_avail(), 65536u);
  FarPtr a = heap_alloc(1000);
  FarPtr b = heap_alloc(1000);
  ASSERT_FALSE(a.is_nil());
  EXPECT_EQ(b.linear() - a.linear(), 1008u);
  heap_free(a, 1000);
  heap_free(b, 1000);
  EXPECT_EQ(heap_max_avail(), 65536u);
  EXPECT_TRUE(heap_alloc(70000).is_nil());
}

TEST(Idle, AKeyWaitWithNoInputToComeIsAStallNotAHang) {
  TestMachine m;
  Regs r;
  r.ax = 0x0000;
  EXPECT_THROW(m->int86(0x16, r), MachineStalled);
}

// A registration lasts as long as its handle: ports read FFh again and a device is never
// asked again once the handle is gone, and a moved handle unregisters once.
TEST(Machine, RegistrationsUndoThemselves) {
  TestMachine m;
  constexpr std::uint16_t PORT = 0x300;  // nothing of the PC answers here
  {
    PortRegistration outer;
    {
      PortRegistration ports = m->map_ports(
          PORT, 2, [](std::uint16_t) -> std::uint8_t { return 0x42; }, nullptr);
      EXPECT_EQ(m->in8(PORT + 1), 0x42);
      outer = std::move(ports);
    }
    EXPECT_EQ(m->in8(PORT + 1), 0x42) << "the moved-from handle unmapped the ports";
  }
  EXPECT_EQ(m->in8(PORT + 1), 0xFF);

  struct Ticker : Device {
    VirtualTime next = 0;
    int events = 0;
    VirtualTime next_event() const override { return next; }
    void on_event(VirtualTime when) override {
      ++events;
      next = when + NS_PER_MS;
    }
  } ticker;
  ticker.next = m->now() + NS_PER_MS;
  {
    DeviceRegistration events = m->add_device(&ticker);
    m->wait_until(m->now() + 5 * NS_PER_MS / 2);
  }
  EXPECT_EQ(ticker.events, 2);
  m->wait_until(m->now() + 5 * NS_PER_MS);
  EXPECT_EQ(ticker.events, 2);
}

// Devices that announce their reschedules are not asked at every boundary: one whose event
// moves earlier from outside its own on_event (a port write, a service, host input) says so,
// and the event runs at the next boundary it is due, as for a device asked every time.
TEST(Events, AnnouncedAndPolledDevicesRunAtTheFirstBoundaryTheyAreDue) {
  struct Alarm : Device {
    Alarm(Machine& m, bool announcing)
        : machine(m), announces(announcing), registration(m.add_device(this)) {}
    VirtualTime next_event() const override { return at; }
    void on_event(VirtualTime when) override {
      fired.push_back(when);
      at = NEVER;
    }
    bool announces_reschedules() const override { return announces; }
    void set(VirtualTime t) {
      at = t;
      if (announces) machine.reschedule();
    }
    Machine& machine;
    bool announces;
    DeviceRegistration registration;
    VirtualTime at = NEVER;
    std::vector<VirtualTime> fired;
  };
  for (const bool announces : {true, false}) {
    Machine m;
    Alarm alarm(m, announces);
    m.io_boundary();  // the machine now knows every next event: none
    alarm.set(m.now() + 5 * Clock::SIM_IO_COST);
    for (int i = 0; i < 4; ++i) m.in8(0x80);
    EXPECT_TRUE(alarm.fired.empty());
    m.in8(0x80);
    ASSERT_EQ(alarm.fired.size(), 1u) << announces;
    alarm.set(0);  // already due: runs at the very next boundary
    m.in8(0x80);
    EXPECT_EQ(alarm.fired.size(), 2u) << announces;
  }
}
