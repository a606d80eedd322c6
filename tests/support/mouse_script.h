// Scripted mouse input for in-process runs: a device that reports pointer states to the
// mouse driver at given virtual times, as a person's hand would.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/services/mouse.h"

struct MouseStep {
  VirtualTime at;
  std::uint16_t x;
  std::uint16_t y;
  std::uint8_t buttons;
};

class MouseScript : public Device {
 public:
  MouseScript(Machine& m, std::vector<MouseStep> steps) : machine_(m), steps_(std::move(steps)) {
    machine_.add_device(this);
    machine_.add_input_source(this);
  }
  ~MouseScript() override { machine_.remove_device(this); }
  MouseScript(const MouseScript&) = delete;
  MouseScript& operator=(const MouseScript&) = delete;

  VirtualTime next_event() const override {
    return next_ < steps_.size() ? steps_[next_].at : NEVER;
  }
  void on_event(VirtualTime) override {
    const MouseStep& s = steps_[next_++];
    mouse_set_state(machine_, s.x, s.y, s.buttons);
  }

 private:
  Machine& machine_;
  std::vector<MouseStep> steps_;
  std::size_t next_ = 0;
};

// Driver coordinates of a 1-based text cell.
constexpr std::uint16_t cell_x(int column) {
  return static_cast<std::uint16_t>((column - 1) * 8);
}
constexpr std::uint16_t cell_y(int row) {
  return static_cast<std::uint16_t>((row - 1) * 8);
}
