// 8254 programmable interval timer, channel 0 (IRQ 0): mode 0 (one-shot, interrupt on
// terminal count) and mode 3 (square wave, one interrupt per period), counts written low
// byte then high byte, count latching for reads. Counts at 1 193 182 Hz.
#pragma once

#include <cstdint>

#include "platform/machine.h"

class Pic;

constexpr std::uint64_t PIT_HZ = 1'193'182;

class Pit : public Device {
 public:
  Pit(Machine& machine, Pic& pic);
  Pit(const Pit&) = delete;
  Pit& operator=(const Pit&) = delete;
  VirtualTime next_event() const override { return next_irq_; }
  bool announces_reschedules() const override { return true; }
  void on_event(VirtualTime when) override;

  std::uint8_t mode() const { return mode_; }
  std::uint32_t reload() const { return reload_ == 0 ? 0x10000 : reload_; }
  // The counter's value at the current moment (what a latch would capture).
  std::uint16_t current_count() const;

 private:
  void write_control(std::uint8_t value);
  void write_data(std::uint8_t value);
  std::uint8_t read_data();
  void start_counting();
  static std::uint64_t ticks_at(VirtualTime t);
  static VirtualTime time_of_tick(std::uint64_t tick);

  Machine& machine_;
  Pic& pic_;
  std::uint8_t mode_ = 3;
  std::uint8_t access_ = 3;  // 1 low byte, 2 high byte, 3 low then high
  bool write_high_next_ = false;
  bool read_high_next_ = false;
  std::uint16_t reload_ = 0;      // 0 stands for 65 536
  std::uint64_t start_tick_ = 0;  // PIT tick at which the current count began
  bool counting_ = false;
  bool latched_ = false;
  std::uint16_t latch_ = 0;
  VirtualTime next_irq_ = NEVER;
  PortRegistration data_port_, control_port_;
  DeviceRegistration events_;
};
