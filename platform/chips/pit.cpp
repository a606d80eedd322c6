// PIT channel 0 on ports 40h and 43h; see pit.h.
#include "platform/chips/pit.h"

#include "platform/chips/pic.h"

namespace {
constexpr std::uint16_t CHANNEL0_PORT = 0x40;
constexpr std::uint16_t CONTROL_PORT = 0x43;
constexpr int TIMER_IRQ = 0;
}  // namespace

Pit::Pit(Machine& machine, Pic& pic) : machine_(machine), pic_(pic) {
  data_port_ = machine.map_ports(
      CHANNEL0_PORT, 1, this,
      [](void* pit, std::uint16_t) { return static_cast<Pit*>(pit)->read_data(); },
      [](void* pit, std::uint16_t, std::uint8_t v) { static_cast<Pit*>(pit)->write_data(v); });
  control_port_ = machine.map_ports(
      CONTROL_PORT, 1, this, nullptr,
      [](void* pit, std::uint16_t, std::uint8_t v) { static_cast<Pit*>(pit)->write_control(v); });
  events_ = machine.add_device(this);
  // The BIOS leaves channel 0 in mode 3 with count 0: 18.2 interrupts a second.
  start_counting();
}

std::uint64_t Pit::ticks_at(VirtualTime t) {
  return static_cast<std::uint64_t>(static_cast<WideUint>(t) * PIT_HZ / NS_PER_SECOND);
}

VirtualTime Pit::time_of_tick(std::uint64_t tick) {
  // The first nanosecond at which the tick has happened.
  WideUint ns = static_cast<WideUint>(tick) * NS_PER_SECOND;
  return static_cast<VirtualTime>((ns + PIT_HZ - 1) / PIT_HZ);
}

void Pit::start_counting() {
  counting_ = true;
  start_tick_ = ticks_at(machine_.now());
  next_irq_ = time_of_tick(start_tick_ + reload());
  machine_.reschedule();
}

void Pit::on_event(VirtualTime when) {
  pic_.raise(TIMER_IRQ);
  if (mode_ == 3) {
    start_tick_ += reload();
    next_irq_ = time_of_tick(start_tick_ + reload());
  } else {
    next_irq_ = NEVER;  // mode 0: the output stays high until a new count is written
  }
  (void)when;
}

std::uint16_t Pit::current_count() const {
  if (!counting_) return reload_;
  std::uint64_t elapsed = ticks_at(machine_.now()) - start_tick_;
  std::uint32_t n = reload();
  // After terminal count a mode 0 counter keeps decrementing through 65 536 values.
  std::uint32_t period = mode_ == 3 ? n : 0x10000;
  std::uint64_t left = elapsed < n ? n - elapsed : (period - ((elapsed - n) % period)) % 0x10000;
  return static_cast<std::uint16_t>(left);
}

void Pit::write_control(std::uint8_t value) {
  if ((value >> 6) != 0) return;  // only channel 0 is wired to anything here
  std::uint8_t access = (value >> 4) & 3;
  if (access == 0) {  // counter latch command
    latch_ = current_count();
    latched_ = true;
    read_high_next_ = false;
    return;
  }
  access_ = access;
  std::uint8_t mode = (value >> 1) & 7;
  mode_ = mode >= 6 ? mode - 4 : mode;
  write_high_next_ = false;
  read_high_next_ = false;
  // A control word stops the counter until a new count arrives; mode 0's output goes low.
  counting_ = false;
  next_irq_ = NEVER;
  machine_.reschedule();
}

void Pit::write_data(std::uint8_t value) {
  if (access_ == 1) {
    reload_ = value;
  } else if (access_ == 2) {
    reload_ = static_cast<std::uint16_t>(value << 8);
  } else if (!write_high_next_) {
    reload_ = static_cast<std::uint16_t>((reload_ & 0xFF00) | value);
    write_high_next_ = true;
    if (mode_ == 0) {  // writing the first byte of a mode 0 count stops counting
      counting_ = false;
      next_irq_ = NEVER;
      machine_.reschedule();
    }
    return;
  } else {
    reload_ = static_cast<std::uint16_t>((reload_ & 0x00FF) | (value << 8));
    write_high_next_ = false;
  }
  start_counting();
}

std::uint8_t Pit::read_data() {
  std::uint16_t v = latched_ ? latch_ : current_count();
  bool high = access_ == 2 || (access_ == 3 && read_high_next_);
  if (access_ == 3) read_high_next_ = !read_high_next_;
  if (latched_ && (access_ != 3 || !read_high_next_)) latched_ = false;
  return static_cast<std::uint8_t>(high ? v >> 8 : v);
}
