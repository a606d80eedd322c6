// The virtual PC's core: memory, the port bus, interrupt vectors with native handlers, the
// interrupt flag, the devices that raise events in virtual time, and the clock that
// drives them. It knows no chip by name: the devices register with it (platform/pc.h wires
// them). System code reaches the current machine through machine().
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_sink.h"
#include "platform/clock.h"
#include "platform/far_ptr.h"
#include "platform/interrupt_controller.h"
#include "platform/registration.h"
#include "platform/regs.h"

class SerialLink;
class InheritedLinks;

// A device that acts at moments of virtual time (a timer expiring, a sample fetched).
// The machine asks each device for its next event and runs due events in time order at
// every I/O boundary.
class Device {
 public:
  virtual ~Device() = default;
  virtual VirtualTime next_event() const { return NEVER; }
  // How late the next event may run when the machine sleeps on the real clock, never before
  // next_event(): an event that only hands data on (a card's frames to the host) may wait for
  // a wake-up that comes anyway instead of waking the host for itself. The event still runs
  // at the first I/O boundary at or after next_event(); only a sleep may pass it.
  virtual VirtualTime latest_event() const { return next_event(); }
  virtual void on_event(VirtualTime when) { (void)when; }
  // True for a device that calls Machine::reschedule() whenever its next event changes other
  // than in its own on_event: the machine then keeps that time between I/O boundaries
  // instead of asking at every one. Asked once, when the device is added.
  virtual bool announces_reschedules() const { return false; }
};

using PortRead = std::function<std::uint8_t(std::uint16_t port)>;
using PortWrite = std::function<void(std::uint16_t port, std::uint8_t value)>;
// Port handlers as plain functions of the chip they serve, for the ports a program hammers
// (palette, retrace, the interrupt controller's EOI).
using PortReadFunction = std::uint8_t (*)(void* chip, std::uint16_t port);
using PortWriteFunction = void (*)(void* chip, std::uint16_t port, std::uint8_t value);
using InterruptHandler = std::function<void(Regs&)>;
// A native handler as a plain function and the object it serves: what a driver on a hot
// path installs, called without the indirections of a std::function.
using NativeFunction = void (*)(void* context, Regs& regs);
// What the machine does when the host asks the program to end (the run time installs it).
using CloseHandler = std::function<void(int code)>;

struct PortAccess {
  VirtualTime time;
  std::uint16_t port;
  std::uint8_t value;
  bool write;
  bool operator==(const PortAccess&) const = default;
};

// Raised when a program waits for something that can never happen (no scheduled event in a
// sim run, no source of input at all).
struct MachineStalled {
  std::string what;
};

struct MachineConfig {
  ClockKind clock = ClockKind::sim;
  std::uint32_t heap_kib = 512;  // conventional memory given to the program heap
  std::uint32_t ems_kib = 4096;  // expanded memory; 0 = no EMS driver
  bool mouse = true;             // a mouse driver answers interrupt 33h
  std::string dos_dir = ".";     // host folder that is the DOS current directory
  std::vector<std::pair<std::string, std::string>> environment;  // DOS environment
  // What is plugged into COM1 (owned by the host, outliving the machine); with a link the
  // FOSSIL driver answers interrupt 14h, without one nothing does.
  SerialLink* serial_link = nullptr;
  // Without a serial_link: how the host opens one the program names later (inherited_link.h).
  InheritedLinks* inherited_links = nullptr;
  // The DOS clock at power-on as seconds of civil time since 1970; none: the host's local
  // clock. Either way it runs on with virtual time.
  std::optional<std::int64_t> dos_date_time;
  bool desqview = false;  // DESQview answers its calls
  // The running program: its DOS name in the root of the drive and the host file that a DOS
  // open of that name reaches (so data appended to the executable can be read).
  std::string program_name = "PROGRAM.EXE";
  std::string program_host_path;
  std::string command_line;  // the program's own command tail, as DOS hands it over
};

// Room for a command tail in the program's prefix: DOS keeps the first 126 characters of a
// longer one, the blank before the text counted.
constexpr std::size_t COMMAND_TAIL_MAX = 126;

constexpr std::uint32_t MEMORY_SIZE = 0x110000;  // 1 MiB plus the wrap-around area
// The address space is a table of 16 KiB pages, so a bank-switched window (the EMS page
// frame) is a pointer in the table rather than a copy.
constexpr std::uint32_t MEMORY_PAGE_SIZE = 0x4000;
constexpr std::uint32_t MEMORY_PAGES = MEMORY_SIZE / MEMORY_PAGE_SIZE;
constexpr std::uint16_t BIOS_DATA_SEGMENT = 0x0040;
constexpr std::uint16_t TEXT_SEGMENT = 0xB800;
constexpr std::uint16_t GRAPHICS_SEGMENT = 0xA000;
constexpr std::uint16_t ROM_SEGMENT = 0xF000;  // native handler entry points live here
constexpr std::uint16_t NATIVE_BASE = 0x1000;  // first entry offset in the ROM segment
constexpr std::uint16_t NATIVE_STRIDE = 4;

class Machine {
 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }

  // Memory. Addresses wrap at 1 MiB + 64 KiB as on a 286 with A20 on; nothing above is real.
  // A host pointer runs on contiguously within its 16 KiB page; across pages only where the
  // pages are contiguous behind it (always outside bank-switched windows).
  std::uint8_t* host_ptr(std::uint32_t linear) {
    linear %= MEMORY_SIZE;
    return pages_[linear / MEMORY_PAGE_SIZE] + linear % MEMORY_PAGE_SIZE;
  }
  const std::uint8_t* host_ptr(std::uint32_t linear) const {
    linear %= MEMORY_SIZE;
    return pages_[linear / MEMORY_PAGE_SIZE] + linear % MEMORY_PAGE_SIZE;
  }
  std::uint8_t* host_ptr(FarPtr p) { return host_ptr(p.linear()); }
  // The machine's own memory, as seen where no bank-switched window covers it.
  std::span<std::uint8_t> memory() { return {memory_.get(), MEMORY_SIZE}; }
  std::uint8_t read8(std::uint32_t linear) const { return *host_ptr(linear); }
  // Words inline: vectors, far pointers and the drivers' records are read at every call. A
  // word whose second byte lies in the next page (or wraps to address 0) goes byte by byte.
  std::uint16_t read16(std::uint32_t linear) const {
    linear %= MEMORY_SIZE;
    if (linear % MEMORY_PAGE_SIZE == MEMORY_PAGE_SIZE - 1) return read16_split(linear);
    const std::uint8_t* p = pages_[linear / MEMORY_PAGE_SIZE] + linear % MEMORY_PAGE_SIZE;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
  }
  std::uint32_t read32(std::uint32_t linear) const {
    return read16(linear) | (std::uint32_t{read16(linear + 2)} << 16);
  }
  void write8(std::uint32_t linear, std::uint8_t v) { *host_ptr(linear) = v; }
  // Shows MEMORY_PAGE_SIZE bytes of host storage at address-space page `page` (a window of
  // a memory board); null gives the page its own memory back. The storage must outlive the
  // mapping.
  void map_memory_page(std::uint32_t page, std::uint8_t* storage) {
    if (page >= MEMORY_PAGES) return;
    pages_[page] = storage != nullptr ? storage : memory_.get() + page * MEMORY_PAGE_SIZE;
  }
  void write16(std::uint32_t linear, std::uint16_t v) {
    linear %= MEMORY_SIZE;
    if (linear % MEMORY_PAGE_SIZE == MEMORY_PAGE_SIZE - 1) return write16_split(linear, v);
    std::uint8_t* p = pages_[linear / MEMORY_PAGE_SIZE] + linear % MEMORY_PAGE_SIZE;
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
  }
  void write32(std::uint32_t linear, std::uint32_t v) {
    write16(linear, static_cast<std::uint16_t>(v));
    write16(linear + 2, static_cast<std::uint16_t>(v >> 16));
  }
  FarPtr read_far(std::uint32_t linear) const { return FarPtr{read16(linear), read16(linear + 2)}; }
  void write_far(std::uint32_t linear, FarPtr p) {
    write16(linear, p.offset);
    write16(linear + 2, p.segment);
  }

  // Ports. Unmapped ports read FFh (nothing drives the bus) and ignore writes. The ports stay
  // mapped while the returned registration lives.
  [[nodiscard]] PortRegistration map_ports(std::uint16_t first, std::uint16_t count, PortRead read,
                                           PortWrite write);
  [[nodiscard]] PortRegistration map_ports(std::uint16_t first, std::uint16_t count, void* chip,
                                           PortReadFunction read, PortWriteFunction write);
  void unmap_ports(std::uint16_t first, std::uint16_t count);
  std::uint8_t in8(std::uint16_t port);
  void out8(std::uint16_t port, std::uint8_t value);
  std::uint16_t in16(std::uint16_t port);  // low byte from port, high byte from port + 1
  void out16(std::uint16_t port, std::uint16_t value);
  void start_trace() {
    tracing_ = true;
    trace_.clear();
  }
  std::vector<PortAccess> stop_trace();
  const std::vector<PortAccess>& trace() const { return trace_; }

  // Interrupt vectors and handlers. A native handler gets an entry address in the ROM
  // segment, so vectors can be saved, chained and restored like any far pointer.
  FarPtr install_native(InterruptHandler handler);
  FarPtr install_native(NativeFunction function, void* context);
  // A native handler at an address of the caller's choosing, for a driver that lives in a
  // segment of its own (found through a device header in front of its entry point).
  void install_native_at(FarPtr entry, InterruptHandler handler);
  void install_native_at(FarPtr entry, NativeFunction function, void* context);
  // The vector table fills the first kilobyte: never split across pages, never wrapped.
  FarPtr get_vector(std::uint8_t vector) const {
    const std::uint8_t* p = pages_[0] + vector * 4u;
    return FarPtr{static_cast<std::uint16_t>(p[0] | (p[1] << 8)),
                  static_cast<std::uint16_t>(p[2] | (p[3] << 8))};
  }
  void set_vector(std::uint8_t vector, FarPtr handler) { write_far(vector * 4u, handler); }
  void int86(std::uint8_t vector, Regs& regs);  // software interrupt
  // As interrupt: flags pushed, far call. Inline, as every software interrupt and every
  // chained handler comes through here.
  void call_far(FarPtr handler, Regs& regs) {
    const std::size_t index = native_index(handler);
    if (index >= natives_.size()) return;  // no handler: a bare IRET
    // A copy: installing further handlers while this one runs may grow the table.
    const Native native = natives_[index];
    const bool saved_if = interrupt_flag_;
    native.function(native.context, regs);
    interrupt_flag_ = saved_if;  // IRET restores the flags pushed on entry
  }

  // The CPU's interrupt flag. sti() lets pending hardware interrupts in at once.
  void cli() { interrupt_flag_ = false; }
  void sti();
  bool interrupt_flag() const { return interrupt_flag_; }
  int interrupt_depth() const { return interrupt_depth_; }
  // The controller behind the INTR line; none means no hardware interrupt ever comes. The
  // machine acknowledges only while the controller holds the line up.
  void connect_interrupt_controller(InterruptController* controller) {
    interrupt_controller_ = controller;
  }

  // Devices and time. A device takes part in the event loop while its registration lives.
  [[nodiscard]] DeviceRegistration add_device(Device* device);
  void remove_device(Device* device);
  VirtualTime now() const { return clock_.now(); }
  Clock& clock() { return clock_; }
  VirtualTime next_event_time() const;
  // Where an idle machine sleeps to: the next event, or on the real clock the earliest moment
  // a device's event may run at (Device::latest_event), so a late-tolerant event rides along
  // with the next wake-up that comes anyway. The sim clock jumps to next_event_time() exactly.
  VirtualTime next_wake_time() const;
  // A device that announces its reschedules calls this when its next event has moved.
  void reschedule() { announced_known_ = false; }
  // A device whose answer to announces_reschedules() has changed (a port that got a cable
  // plugged in) asks to be filed again; its place in the event order stays.
  void refile_device(Device* device);
  // Runs due events and lets pending interrupts in; every port access and service call
  // passes here. Programs without I/O of their own may call it too. Inline: with nothing
  // due and the INTR line down it is a few compares.
  void io_boundary() {
    if (events_may_be_due()) run_due_events();
    deliver_interrupts();
    if (close_requested_) close_at_boundary();
  }
  // A poll that found nothing new: its answer stays the same until stable_until or the next
  // device event. Repeated idle polls let virtual time jump (sim) or sleep (real) to it.
  void idle_poll(VirtualTime stable_until);
  // A poll that only input can answer (a key wait, an unchanged mouse). When nothing can ever
  // bring input (no script, no interactive front-end, no keyboard byte pending) the program
  // would wait forever, in either clock: that is a MachineStalled.
  void idle_wait_for_input();
  // Devices that bring input from outside: scripts, interactive front-ends, the keyboard's
  // pending bytes. Input is pending while any of them has an event to come.
  void add_input_source(const Device* device) { input_sources_.push_back(device); }
  void remove_input_source(const Device* device);
  bool input_pending() const;
  // Waits until virtual time reaches `until`, serving events on the way (delay loops).
  void wait_until(VirtualTime until);

  // Host requests a close (window closed, signal): at the next I/O boundary outside
  // interrupt handlers the machine calls the close handler once (the run time's, which ends
  // the program through its exit chain). Without a handler the request is only noted.
  void request_close(int code = 0);
  bool close_requested() const { return close_requested_; }
  void set_close_handler(CloseHandler handler) { close_handler_ = std::move(handler); }

  // The segment the text screen is shown from: B800h, or a multitasker's shadow buffer once
  // it has handed one out; the video BIOS, the run time's direct output and the front-ends
  // follow it, so the window has one screen.
  std::uint16_t text_screen_segment() const { return text_screen_segment_; }
  std::uint32_t text_screen_linear() const { return std::uint32_t{text_screen_segment_} << 4; }
  void set_text_screen_segment(std::uint16_t segment) { text_screen_segment_ = segment; }

  // The card's output; null plays to nowhere. Owned by the host or the test.
  void set_audio_sink(AudioSink* sink) { audio_sink_ = sink; }
  AudioSink* audio_sink() const { return audio_sink_; }

  // Standard output as the person should see it whatever the front-end: the text written
  // since the screen was last cleared or its mode set, i.e. what the last screen says.
  void note_stdout(std::string_view text) { stdout_transcript_.append(text); }
  void note_screen_cleared() { stdout_transcript_.clear(); }
  const std::string& stdout_transcript() const { return stdout_transcript_; }

 private:
  void run_due_events();
  // One look at the clock serves both questions: on the real clock a look costs a read of
  // the processor's counter, and every port access asks.
  bool events_may_be_due() const {
    const VirtualTime t = now();
    return !announced_known_ || t >= announced_next_ || (!polled_.empty() && polled_device_due(t));
  }
  bool polled_device_due(VirtualTime t) const;
  void deliver_interrupts() {
    if (interrupt_flag_ && interrupt_controller_ != nullptr && interrupt_controller_->requesting())
      serve_interrupts();
  }
  void serve_interrupts();
  void close_at_boundary();
  void note_io() {
    clock_.charge_io();
    io_boundary();
  }
  // Out of line and cold: a trace is for tests, and its growth would weigh on every access.
  [[gnu::cold]] void record_access(std::uint16_t port, std::uint8_t value, bool write);
  std::uint16_t read16_split(std::uint32_t linear) const;
  void write16_split(std::uint32_t linear, std::uint16_t v);
  // The handler behind an entry address; past the table's end when there is none. ROM
  // entries are numbered by their place, a driver's own entries are looked up in a list.
  std::size_t native_index(FarPtr entry) const {
    if (entry.segment == ROM_SEGMENT && entry.offset >= NATIVE_BASE &&
        (entry.offset - NATIVE_BASE) % NATIVE_STRIDE == 0)
      return (entry.offset - NATIVE_BASE) / NATIVE_STRIDE;
    const std::uint32_t linear = entry.linear();
    for (const PlacedNative& p : placed_natives_)
      if (p.linear == linear) return p.index;
    return natives_.size();
  }

  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };
  struct PortSlot {
    PortReadFunction read;
    PortWriteFunction write;
    void* chip;
  };
  struct PortHandlers {
    PortRead read;
    PortWrite write;
  };
  static std::uint8_t read_through(void* handlers, std::uint16_t port);
  static void write_through(void* handlers, std::uint16_t port, std::uint8_t value);

  MachineConfig config_;
  // calloc'd: the kernel hands out zeroed pages as they are touched, so a machine costs
  // nothing up front for the megabyte no program visits.
  std::unique_ptr<std::uint8_t[], FreeDeleter> memory_;
  std::array<std::uint8_t*, MEMORY_PAGES> pages_{};
  // Each port holds an index into port_slots_ (0: nothing mapped), a small table instead of
  // 65 536 pairs of handlers built and zeroed for every machine.
  std::unique_ptr<std::uint16_t[], FreeDeleter> port_index_;
  // An access takes its slot's fields out first, so a handler that maps ports may grow the
  // table.
  std::vector<PortSlot> port_slots_;
  std::deque<PortHandlers> port_handlers_;  // the std::function handlers; a deque never moves them
  bool tracing_ = false;
  std::vector<PortAccess> trace_;
  struct Native {
    NativeFunction function;
    void* context;
  };
  // Indexed by the entry's place in the ROM segment; a call copies its entry first, so
  // handlers installed while one runs may grow the table.
  std::vector<Native> natives_;
  std::deque<InterruptHandler> handlers_;  // the std::function handlers; a deque never moves them
  struct PlacedNative {
    std::uint32_t linear;
    std::size_t index;
  };
  std::vector<PlacedNative> placed_natives_;  // entries outside the ROM segment: a driver or two
  bool interrupt_flag_ = true;
  int interrupt_depth_ = 0;
  std::vector<Device*> devices_;
  std::vector<Device*> polled_;      // asked at every boundary: they do not announce
  std::vector<Device*> announcing_;  // asked only when their kept time is due or has moved
  // The earliest next event of the announcing devices, while announced_known_.
  VirtualTime announced_next_ = 0;
  bool announced_known_ = false;
  std::vector<const Device*> input_sources_;
  bool running_events_ = false;
  Clock clock_;
  bool idle_flagged_ = false;
  int idle_polls_ = 0;
  int service_depth_ = 0;  // software interrupts being served
  bool close_requested_ = false;
  bool closing_ = false;
  int close_code_ = 0;
  CloseHandler close_handler_;
  std::string stdout_transcript_;
  AudioSink* audio_sink_ = nullptr;
  InterruptController* interrupt_controller_ = nullptr;
  std::uint16_t text_screen_segment_ = TEXT_SEGMENT;
};

// The machine the running program lives on. Set by the launcher and by tests (through
// MachineScope); inline, since system code asks for it at every step.
extern Machine* current_machine;
inline Machine& machine() {
  return *current_machine;
}
bool has_machine();

class MachineScope {
 public:
  explicit MachineScope(Machine& m);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};
