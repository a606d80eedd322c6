// The virtual PC's core: memory, port bus, vectors, interrupt delivery and event timing.
#include "platform/machine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {
// Ties programs, chips and time together. A port access goes through a per-port index to a slot
// holding the chip's functions, while int86 and hardware interrupts go through the vector table to
// native functions filed under ROM entries. Devices state when their next event is due;
// run_due_events fires those in time order, and the idle and wait methods move the clock towards
// the next one. Interrupts are served only with the interrupt flag up, and a requested close waits
// until no interrupt handler is running.
constexpr std::uint8_t IRET_OPCODE = 0xCF;
// A poll only counts as idle once it repeats: the first one may be a single status check.
constexpr int IDLE_POLLS_BEFORE_WAIT = 2;
}  // namespace

Machine* current_machine = nullptr;

bool has_machine() {
  return current_machine != nullptr;
}
// Scopes nest: each remembers the machine it displaced, so they must end in the reverse order of
// their start.
MachineScope::MachineScope(Machine& m) : previous_(current_machine) {
  current_machine = &m;
}
MachineScope::~MachineScope() {
  current_machine = previous_;
}

// The zeroed port_index_ sends every port to slot 0, which holds no functions, so an unmapped port
// reads FFh and ignores writes.
Machine::Machine(const MachineConfig& config)
    : config_(config),
      memory_(static_cast<std::uint8_t*>(std::calloc(MEMORY_SIZE, 1))),
      port_index_(static_cast<std::uint16_t*>(std::calloc(0x10000, sizeof(std::uint16_t)))),
      port_slots_(1),
      clock_(config.clock) {
  if (!memory_ || !port_index_) throw std::bad_alloc();
  for (std::uint32_t p = 0; p < MEMORY_PAGES; ++p) map_memory_page(p, nullptr);
  // Every vector starts at a bare IRET in ROM, as an unused vector would on a PC.
  FarPtr dummy = install_native([](Regs&) {});
  for (int v = 0; v < 256; ++v) set_vector(static_cast<std::uint8_t>(v), dummy);
}

Machine::~Machine() = default;

PortRegistration& PortRegistration::operator=(PortRegistration&& other) noexcept {
  if (this != &other) {
    release();
    // The source loses its machine, so its own release unmaps nothing and the range keeps a single
    // owner.
    machine_ = std::exchange(other.machine_, nullptr);
    first_ = other.first_;
    count_ = other.count_;
  }
  return *this;
}
void PortRegistration::release() {
  if (machine_ != nullptr) machine_->unmap_ports(first_, count_);
  machine_ = nullptr;
}

DeviceRegistration& DeviceRegistration::operator=(DeviceRegistration&& other) noexcept {
  if (this != &other) {
    release();
    machine_ = std::exchange(other.machine_, nullptr);
    device_ = other.device_;
  }
  return *this;
}
void DeviceRegistration::release() {
  if (machine_ != nullptr) machine_->remove_device(device_);
  machine_ = nullptr;
}

std::uint16_t Machine::read16_split(std::uint32_t linear) const {
  return static_cast<std::uint16_t>(read8(linear) | (read8(linear + 1) << 8));
}
void Machine::write16_split(std::uint32_t linear, std::uint16_t v) {
  write8(linear, static_cast<std::uint8_t>(v));
  write8(linear + 1, static_cast<std::uint8_t>(v >> 8));
}

PortRegistration Machine::map_ports(std::uint16_t first, std::uint16_t count, PortRead read,
                                    PortWrite write) {
  // Asked before the moves below, since a moved-from std::function no longer tells whether it held
  // anything. A missing direction is then mapped as null, not as an empty function that would
  // throw when called.
  const bool reads = static_cast<bool>(read);
  const bool writes = static_cast<bool>(write);
  port_handlers_.push_back(PortHandlers{std::move(read), std::move(write)});
  return map_ports(first, count, &port_handlers_.back(), reads ? read_through : nullptr,
                   writes ? write_through : nullptr);
}

PortRegistration Machine::map_ports(std::uint16_t first, std::uint16_t count, void* chip,
                                    PortReadFunction read, PortWriteFunction write) {
  // Slots are never reused: a device maps its ports a few times in a run, not thousands.
  if (port_slots_.size() > 0xFFFF) throw std::length_error("too many port mappings");
  // Index entries are 16 bits wide, so 65535 is the last slot number that fits.
  const auto slot = static_cast<std::uint16_t>(port_slots_.size());
  port_slots_.push_back(PortSlot{read, write, chip});
  // Counted in 32 bits so that a range at the top stops instead of wrapping: first FFFFh with
  // count 2 maps port FFFFh alone.
  for (std::uint32_t p = first; p < std::uint32_t{first} + count && p < 0x10000; ++p)
    port_index_[p] = slot;
  return PortRegistration(*this, first, count);
}

// The ports go back to the empty slot 0, not to a mapping they had before this one.
void Machine::unmap_ports(std::uint16_t first, std::uint16_t count) {
  for (std::uint32_t p = first; p < std::uint32_t{first} + count && p < 0x10000; ++p)
    port_index_[p] = 0;
}

std::uint8_t Machine::in8(std::uint16_t port) {
  note_io();
  // The handler may call idle_poll, which raises this flag; a read that leaves it down breaks the
  // run of idle polls.
  idle_flagged_ = false;
  // The handler and its chip taken out first: a handler that maps ports may grow the table.
  const PortSlot& slot = port_slots_[port_index_[port]];
  const PortReadFunction read = slot.read;
  void* const chip = slot.chip;
  std::uint8_t value = read != nullptr ? read(chip, port) : 0xFF;
  // Inside a service the service itself says whether the call was an idle poll.
  if (!idle_flagged_ && service_depth_ == 0) idle_polls_ = 0;
  idle_flagged_ = false;
  if (tracing_) record_access(port, value, false);
  return value;
}

void Machine::out8(std::uint16_t port, std::uint8_t value) {
  note_io();
  // A write outside a service counts as progress, so the next idle poll starts a new run.
  if (service_depth_ == 0) idle_polls_ = 0;
  if (tracing_) record_access(port, value, true);
  const PortSlot& slot = port_slots_[port_index_[port]];
  const PortWriteFunction write = slot.write;
  void* const chip = slot.chip;
  if (write != nullptr) write(chip, port, value);
  // An unmask or an end of interrupt lets a waiting request in before the next instruction.
  deliver_interrupts();
}

std::uint16_t Machine::in16(std::uint16_t port) {
  std::uint8_t lo = in8(port);
  return static_cast<std::uint16_t>(lo | (in8(static_cast<std::uint16_t>(port + 1)) << 8));
}

void Machine::out16(std::uint16_t port, std::uint16_t value) {
  // Each half is a full access of its own, so an interrupt can be served between the low and the
  // high byte.
  out8(port, static_cast<std::uint8_t>(value));
  out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

void Machine::record_access(std::uint16_t port, std::uint8_t value, bool write) {
  trace_.push_back({now(), port, value, write});
}

std::vector<PortAccess> Machine::stop_trace() {
  tracing_ = false;
  return std::move(trace_);
}

namespace {
void call_handler(void* handler, Regs& regs) {
  (*static_cast<const InterruptHandler*>(handler))(regs);
}
}  // namespace

std::uint8_t Machine::read_through(void* handlers, std::uint16_t port) {
  return static_cast<const PortHandlers*>(handlers)->read(port);
}
void Machine::write_through(void* handlers, std::uint16_t port, std::uint8_t value) {
  static_cast<const PortHandlers*>(handlers)->write(port, value);
}

// Every handler takes the next ROM entry, placed or not, so the ROM offset indexes the table.
FarPtr Machine::install_native(NativeFunction function, void* context) {
  // Taken before the push, so that the handler at index 3 gets offset NATIVE_BASE + 3 *
  // NATIVE_STRIDE.
  FarPtr entry{static_cast<std::uint16_t>(NATIVE_BASE + natives_.size() * NATIVE_STRIDE),
               ROM_SEGMENT};
  natives_.push_back(Native{function, context});
  write8(entry.linear(), IRET_OPCODE);
  return entry;
}

FarPtr Machine::install_native(InterruptHandler handler) {
  // A deque: the handler stays where it is while later ones are added.
  handlers_.push_back(std::move(handler));
  return install_native(call_handler, &handlers_.back());
}

void Machine::install_native_at(FarPtr entry, InterruptHandler handler) {
  handlers_.push_back(std::move(handler));
  install_native_at(entry, call_handler, &handlers_.back());
}

void Machine::install_native_at(FarPtr entry, NativeFunction function, void* context) {
  const std::size_t index = natives_.size();
  natives_.push_back(Native{function, context});
  // Matched by linear address, because different pairs can name one byte: F000:0010 and F001:0000
  // are both F0010h. A second handler there replaces the index, while the old table entry stays so
  // that later indexes keep their meaning.
  auto placed = std::find_if(placed_natives_.begin(), placed_natives_.end(),
                             [&](const PlacedNative& p) { return p.linear == entry.linear(); });
  if (placed != placed_natives_.end())
    placed->index = index;
  else
    placed_natives_.push_back(PlacedNative{entry.linear(), index});
  write8(entry.linear(), IRET_OPCODE);
}

void Machine::int86(std::uint8_t vector, Regs& regs) {
  note_io();
  idle_flagged_ = false;
  // While this is above zero, port accesses made by the service do not end the run of idle polls.
  ++service_depth_;
  try {
    call_far(get_vector(vector), regs);
  } catch (...) {
    --service_depth_;
    throw;
  }
  --service_depth_;
  if (!idle_flagged_) idle_polls_ = 0;
  // Cleared for an enclosing service too: it counts as idle only if it polls again itself after
  // this call.
  idle_flagged_ = false;
}

void Machine::sti() {
  interrupt_flag_ = true;
  deliver_interrupts();
}

DeviceRegistration Machine::add_device(Device* device) {
  devices_.push_back(device);
  (device->announces_reschedules() ? announcing_ : polled_).push_back(device);
  reschedule();
  return DeviceRegistration(*this, device);
}
void Machine::refile_device(Device* device) {
  if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) return;
  // The device's answer may have changed since it was filed, so it is taken out of both lists
  // before being filed afresh.
  polled_.erase(std::remove(polled_.begin(), polled_.end(), device), polled_.end());
  announcing_.erase(std::remove(announcing_.begin(), announcing_.end(), device), announcing_.end());
  (device->announces_reschedules() ? announcing_ : polled_).push_back(device);
  reschedule();
}
void Machine::remove_device(Device* device) {
  devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
  polled_.erase(std::remove(polled_.begin(), polled_.end(), device), polled_.end());
  announcing_.erase(std::remove(announcing_.begin(), announcing_.end(), device), announcing_.end());
  remove_input_source(device);
  reschedule();
}

VirtualTime Machine::next_event_time() const {
  VirtualTime next = NEVER;
  for (const Device* d : devices_) next = std::min(next, d->next_event());
  return next;
}

// The real clock sleeps until the earliest latest_event, though run_due_events still picks devices
// by next_event.
VirtualTime Machine::next_wake_time() const {
  if (clock_.kind() == ClockKind::sim) return next_event_time();
  VirtualTime next = NEVER;
  for (const Device* d : devices_) next = std::min(next, d->latest_event());
  return next;
}

void Machine::run_due_events() {
  // An on_event that leads back here returns at once; the outer loop searches all devices again
  // after each event and picks up whatever became due.
  if (running_events_) return;
  running_events_ = true;
  for (;;) {
    Device* due = nullptr;
    VirtualTime when = NEVER;
    for (Device* d : devices_) {
      VirtualTime t = d->next_event();
      // Strictly less, so of two devices due at the same moment the one added first goes first.
      if (t < when) {
        when = t;
        due = d;
      }
    }
    if (due == nullptr || when > now()) {
      // Nothing is due any more, so the earliest time among the announcing devices is remembered;
      // polled devices are asked again through polled_device_due.
      announced_next_ = NEVER;
      for (const Device* d : announcing_)
        announced_next_ = std::min(announced_next_, d->next_event());
      announced_known_ = true;
      break;
    }
    // The device gets its scheduled time, not the current one: with events at 300 and 500 and the
    // clock at 600, the calls receive 300, then 500. It must move its next_event on, or this loop
    // would not end.
    due->on_event(when);
  }
  running_events_ = false;
}

bool Machine::polled_device_due(VirtualTime t) const {
  return std::any_of(polled_.begin(), polled_.end(),
                     [t](const Device* d) { return d->next_event() <= t; });
}

void Machine::serve_interrupts() {
  std::uint8_t vector = 0;
  // acknowledge comes last in the condition because it takes the request into service, which must
  // not happen while the flag is down.
  while (interrupt_flag_ && interrupt_controller_ != nullptr &&
         interrupt_controller_->acknowledge(vector)) {
    Regs regs;
    interrupt_flag_ = false;  // the CPU clears IF on entry; IRET restores it
    ++interrupt_depth_;
    try {
      call_far(get_vector(vector), regs);
    } catch (...) {
      --interrupt_depth_;
      interrupt_flag_ = true;
      throw;
    }
    --interrupt_depth_;
    interrupt_flag_ = true;
  }
}

void Machine::close_at_boundary() {
  if (!closing_ && interrupt_depth_ == 0 && close_handler_) {
    // Set before the call, so a boundary reached inside the close handler does not call it again.
    closing_ = true;
    close_handler_(close_code_);
  }
}

void Machine::idle_poll(VirtualTime stable_until) {
  idle_flagged_ = true;
  // The first poll of a run only counts; the second and later ones wait. With stable_until at 5 ms
  // and the next wake at 3 ms, the clock is asked to go to 3 ms.
  if (++idle_polls_ < IDLE_POLLS_BEFORE_WAIT) return;
  VirtualTime target = std::min(stable_until, next_wake_time());
  if (target == NEVER) {
    // Simulated time moves by events alone here, so with none ahead the wait could never end.
    if (clock_.kind() == ClockKind::sim)
      throw MachineStalled{"the program waits for input that no script or device will give"};
    target = now() + 10 * NS_PER_MS;  // real: the host may still deliver something
  }
  clock_.advance_to(target);
  io_boundary();
}

void Machine::remove_input_source(const Device* device) {
  input_sources_.erase(std::remove(input_sources_.begin(), input_sources_.end(), device),
                       input_sources_.end());
}

bool Machine::input_pending() const {
  return std::any_of(input_sources_.begin(), input_sources_.end(),
                     [](const Device* d) { return d->next_event() != NEVER; });
}

void Machine::idle_wait_for_input() {
  // With nothing that could ever bring input the wait is forever, whichever the clock.
  if (!input_pending())
    throw MachineStalled{"the program waits for input that no script or device will give"};
  // No stable time is given, so the next device event alone bounds the wait.
  idle_poll(NEVER);
}

void Machine::wait_until(VirtualTime until) {
  for (;;) {
    io_boundary();
    VirtualTime t = now();
    if (t >= until) return;
    // Stops at each wake time on the way: waiting until 10 ms with a wake at 4 ms goes to 4,
    // passes a boundary, then goes on to 10.
    clock_.advance_to(std::min(until, next_wake_time()));
  }
}

void Machine::request_close(int code) {
  // Only records the wish, which close_at_boundary acts on; a later request before then replaces
  // the code.
  close_requested_ = true;
  close_code_ = code;
}
