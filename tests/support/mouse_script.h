// Scripted mouse input for in-process runs: a device that reports pointer states to the
// mouse driver at given virtual times, as a person's hand would.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/services/mouse.h"

struct MouseStep {
  VirtualTime at;
  std::uint16_t x;
  std::uint16_t y;
  std::uint8_t buttons;
};

class MouseScript : public Device {
 public:
  MouseScript(Pc& pc, std::vector<MouseStep> steps) : pc_(pc), steps_(std::move(steps)) {
    events_ = pc.machine.add_device(this);
    pc.machine.add_input_source(this);
  }
  MouseScript(const MouseScript&) = delete;
  MouseScript& operator=(const MouseScript&) = delete;

  VirtualTime next_event() const override {
    return next_ < steps_.size() ? steps_[next_].at : NEVER;
  }
  void on_event(VirtualTime) override {
    const MouseStep& s = steps_[next_++];
    mouse_set_state(pc_.mouse.get(), s.x, s.y, s.buttons);
  }

 private:
  Pc& pc_;
  std::vector<MouseStep> steps_;
  std::size_t next_ = 0;
  DeviceRegistration events_;
};

// Driver coordinates of a 1-based text cell.
constexpr std::uint16_t cell_x(int column) {
  return static_cast<std::uint16_t>((column - 1) * 8);
}
constexpr std::uint16_t cell_y(int row) {
  return static_cast<std::uint16_t>((row - 1) * 8);
}
