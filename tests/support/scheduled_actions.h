// A test device that runs actions at given virtual times (pressing keys, taking snapshots),
// in time order, from the machine's own event loop: a program waiting for a key or a retrace
// sees them exactly when a real user or a real screen would act.
#pragma once

#include <functional>
#include <map>
#include <utility>

#include "platform/machine.h"

class ScheduledActions : public Device {
 public:
  // Actions stand for input from outside, so a program waiting for them is not stalled.
  explicit ScheduledActions(Machine& m) : events_(m.add_device(this)) { m.add_input_source(this); }
  ScheduledActions(const ScheduledActions&) = delete;
  ScheduledActions& operator=(const ScheduledActions&) = delete;

  void at(VirtualTime when, std::function<void()> action) {
    actions_.emplace(when, std::move(action));
  }
  bool done() const { return actions_.empty(); }

  VirtualTime next_event() const override {
    return actions_.empty() ? NEVER : actions_.begin()->first;
  }
  void on_event(VirtualTime) override {
    auto first = actions_.begin();
    std::function<void()> action = std::move(first->second);
    actions_.erase(first);
    action();
  }

 private:
  DeviceRegistration events_;
  std::multimap<VirtualTime, std::function<void()>> actions_;
};
