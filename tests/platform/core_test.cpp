// The virtual PC's core: timer ticks, interrupt delivery, the exit chain and DOS files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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
  // Counter 0, low byte then high byte, mode 0. The count 11931 lasts 11931 / 1193182 s, or 9.9993
  // ms.
  m->out8(0x43, 0x30);
  m->out8(0x40, 11931 & 0xFF);
  m->out8(0x40, 11931 >> 8);
  // A periodic timer would fire about five times in this wait.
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

// The INTR line the machine looks at before it acknowledges: up exactly while the pair has a
// request that may interrupt now, through masks, nesting and ends of interrupt on both chips.
TEST(Pic, TheInterruptLineFollowsRequestsMasksAndEndsOfInterrupt) {
  TestMachine m;
  Pic& pic = m.pc().pic;
  m->cli();                  // the CPU takes nothing: the steps below move the line alone
  m->out8(PIC1_DATA, 0x01);  // the timer out of the way
  m->out8(PIC2_DATA, 0x00);
  std::uint8_t vector = 0;
  struct Step {
    const char* what;
    std::function<void()> act;
    bool line;
  };
  const Step steps[] = {
      {"nothing requested", [] {}, false},
      {"IRQ 3 raised", [&] { pic.raise(3); }, true},
      {"IRQ 3 masked", [&] { m->out8(PIC1_DATA, 0x09); }, false},
      {"IRQ 3 unmasked", [&] { m->out8(PIC1_DATA, 0x01); }, true},
      {"IRQ 3 taken", [&] { EXPECT_TRUE(pic.acknowledge(vector)); }, false},
      {"IRQ 4 waits behind IRQ 3", [&] { pic.raise(4); }, false},
      {"IRQ 1 nests", [&] { pic.raise(1); }, true},
      {"IRQ 1 taken", [&] { EXPECT_TRUE(pic.acknowledge(vector)); }, false},
      {"end of IRQ 1: IRQ 3 still served", [&] { m->out8(PIC1_COMMAND, PIC_EOI); }, false},
      {"end of IRQ 3: IRQ 4 may come", [&] { m->out8(PIC1_COMMAND, PIC_EOI); }, true},
      {"IRQ 4 withdrawn", [&] { pic.lower(4); }, false},
      {"IRQ 12 on the slave", [&] { pic.raise(12); }, true},
      {"the cascade masked", [&] { m->out8(PIC1_DATA, 0x05); }, false},
      {"the cascade open, IRQ 12 masked",
       [&] {
         m->out8(PIC1_DATA, 0x01);
         m->out8(PIC2_DATA, 0x10);
       },
       false},
      {"IRQ 12 unmasked and taken",
       [&] {
         m->out8(PIC2_DATA, 0x00);
         EXPECT_TRUE(pic.acknowledge(vector));
         EXPECT_EQ(vector, 0x74);
       },
       false},
      {"IRQ 8 waits while the master serves the cascade", [&] { pic.raise(8); }, false},
      {"end of IRQ 12 on the slave", [&] { m->out8(PIC2_COMMAND, PIC_EOI); }, false},
      {"end of the cascade: IRQ 8 may come", [&] { m->out8(PIC1_COMMAND, PIC_EOI); }, true},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(pic.requesting(), step.line) << step.what;
    EXPECT_EQ(pic.requesting(), pic.pending()) << step.what;
  }
}

namespace {
std::vector<int> exit_trace;
ExitProc saved_a = nullptr;
ExitProc saved_b = nullptr;
void exit_a() {
  // Each handler puts back the one installed before it, so the chain moves on instead of meeting
  // the same handler again.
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
  // AH = 0 waits for a key. With none scheduled the wait could not end, so it must throw.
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

// An idle machine sleeps to the earliest moment an event must run at: on the real clock an
// event that may run late waits for an earlier wake-up that comes anyway, up to its latest;
// the sim clock lands on every event exactly, late-tolerant or not.
TEST(Events, AnIdleMachineWakesAtTheLatestMomentEachEventAllows) {
  struct Event : Device {
    Event(Machine& m, VirtualTime next, VirtualTime last)
        : at(next), latest(last), registration(m.add_device(this)) {}
    VirtualTime next_event() const override { return at; }
    VirtualTime latest_event() const override { return latest; }
    VirtualTime at, latest;
    DeviceRegistration registration;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<VirtualTime, VirtualTime>> events;  // next, latest
    VirtualTime real, sim;
  };
  const Case cases[] = {
      {"no event", {}, NEVER, NEVER},
      {"events that must run on time", {{900, 900}, {500, 500}}, 500, 500},
      {"a late-tolerant event rides along", {{900, 900}, {500, 1500}}, 900, 500},
      {"but not past its latest", {{2000, 2000}, {500, 1500}}, 1500, 500},
      {"late-tolerant only", {{700, 800}, {500, 1500}}, 800, 500},
  };
  for (const Case& c : cases) {
    for (const ClockKind kind : {ClockKind::real, ClockKind::sim}) {
      MachineConfig config;
      config.clock = kind;
      Machine m(config);
      std::vector<std::unique_ptr<Event>> events;
      for (auto [next, latest] : c.events)
        events.push_back(std::make_unique<Event>(m, next, latest));
      EXPECT_EQ(m.next_wake_time(), kind == ClockKind::real ? c.real : c.sim) << c.what;
    }
  }
}

// Handlers reached through their vectors: ROM entries by their place, a driver's entry in its
// own segment, either form of handler; installing more while one runs moves none of them,
// a second handler placed at an entry replaces the first, and an address with no handler
// behind it is a bare IRET.
TEST(Machine, NativeHandlersAreFoundAtTheirEntriesWhileMoreAreInstalled) {
  Machine m;
  struct Counter {
    int calls = 0;
    static void bump(void* self, Regs& r) {
      ++static_cast<Counter*>(self)->calls;
      r.bx = static_cast<std::uint16_t>(r.bx + 1);
    }
  } counter;
  std::vector<FarPtr> later;
  const FarPtr installer = m.install_native([&](Regs& r) {
    for (int i = 0; i < 300; ++i)
      later.push_back(
          m.install_native([i](Regs& inner) { inner.cx = static_cast<std::uint16_t>(i); }));
    r.ax = 0x1234;  // the handler runs on after the table grew under it
  });
  const FarPtr placed{0x0012, 0x00C0};
  m.install_native_at(placed, [](Regs& r) { r.dx = 1; });
  m.install_native_at(placed, Counter::bump, &counter);
  const FarPtr direct = m.install_native(Counter::bump, &counter);

  Regs r;
  m.call_far(installer, r);
  EXPECT_EQ(r.ax, 0x1234);
  ASSERT_EQ(later.size(), 300u);
  for (int i : {0, 150, 299}) {
    m.call_far(later[static_cast<std::size_t>(i)], r);
    EXPECT_EQ(r.cx, i);
  }
  m.set_vector(0x67, placed);
  m.int86(0x67, r);
  m.call_far(direct, r);
  EXPECT_EQ(counter.calls, 2);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.dx, 0) << "the handler placed first still answers";
  EXPECT_EQ(m.read8(placed.linear()), 0xCF);
  Regs untouched = r;
  m.call_far(FarPtr{0x0100, 0x2000}, r);
  m.call_far(FarPtr{0x1002, ROM_SEGMENT}, r);  // between two entries
  EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0);
}

// Port handlers of either form; one that maps further ports while it runs finishes its own
// access, and the new ports answer at once.
TEST(Machine, PortHandlersMayMapPortsWhileTheyRun) {
  Machine m;
  std::vector<PortRegistration> more;
  std::uint8_t latch = 0;
  PortRegistration base = m.map_ports(
      0x300, 1, &latch, [](void* l, std::uint16_t) { return *static_cast<std::uint8_t*>(l); },
      [](void* l, std::uint16_t port, std::uint8_t v) {
        *static_cast<std::uint8_t*>(l) = static_cast<std::uint8_t>(v + (port & 0xFF));
      });
  PortRegistration grower = m.map_ports(
      0x301, 1,
      [&](std::uint16_t) -> std::uint8_t {
        for (std::uint16_t p = 0x310; p < 0x310 + 200; ++p)
          more.push_back(m.map_ports(
              p, 1, [p](std::uint16_t) { return static_cast<std::uint8_t>(p); }, nullptr));
        return 0x5A;
      },
      nullptr);
  m.out8(0x300, 0x10);
  EXPECT_EQ(m.in8(0x300), 0x10);
  EXPECT_EQ(m.in8(0x301), 0x5A);
  EXPECT_EQ(m.in8(0x310), 0x10);
  EXPECT_EQ(m.in8(0x310 + 199), static_cast<std::uint8_t>(0x310 + 199));
  m.out8(0x301, 0x77);  // a read-only port ignores writes
  EXPECT_EQ(m.in8(0x300), 0x10);
}

// Words and double words are little-endian wherever they fall: across two pages that are
// windows onto unrelated storage, and at the top of the address space, where they wrap.
TEST(Machine, WordsFallAcrossPageWindowsAndWrapAtTheTop) {
  Machine m;
  std::vector<std::uint8_t> low(MEMORY_PAGE_SIZE), high(MEMORY_PAGE_SIZE);
  constexpr std::uint32_t PAGE = 0xE0000 / MEMORY_PAGE_SIZE;
  m.map_memory_page(PAGE, low.data());
  m.map_memory_page(PAGE + 1, high.data());
  const std::uint32_t seam = (PAGE + 1) * MEMORY_PAGE_SIZE;
  m.write16(seam - 1, 0xBBAA);
  EXPECT_EQ(low.back(), 0xAA);
  EXPECT_EQ(high.front(), 0xBB);
  EXPECT_EQ(m.read16(seam - 1), 0xBBAA);
  m.write32(seam - 3, 0x44332211);
  EXPECT_EQ(m.read32(seam - 3), 0x44332211u);
  EXPECT_EQ(low.back(), 0x33);
  EXPECT_EQ(high.front(), 0x44);
  m.write_far(seam - 2, FarPtr{0x1234, 0x5678});
  EXPECT_EQ(m.read_far(seam - 2), (FarPtr{0x1234, 0x5678}));
  m.map_memory_page(PAGE, nullptr);
  m.map_memory_page(PAGE + 1, nullptr);
  EXPECT_EQ(m.read16(seam - 1), 0) << "the machine's own memory shows again";

  m.write16(MEMORY_SIZE - 1, 0x2211);
  EXPECT_EQ(m.read8(MEMORY_SIZE - 1), 0x11);
  EXPECT_EQ(m.read8(0), 0x22);
  EXPECT_EQ(m.read16(MEMORY_SIZE - 1), 0x2211);
  m.write16(MEMORY_SIZE + 0x10, 0x6655);  // past the top: the same address as 10h
  EXPECT_EQ(m.read16(0x10), 0x6655);
}
