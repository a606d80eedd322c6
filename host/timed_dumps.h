// --dump-at: the --dump-screen and --dump-cells files written at chosen virtual times as well
// as at exit, each named after its moment ("cells.bin" at 2 s is "cells-2000ms.bin"), so a
// test can look at a screen a program shows only for a while (a door's status pages, say).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/machine.h"
#include "platform/registration.h"

class TimedDumps : public Device {
 public:
  TimedDumps(Machine& machine, std::vector<VirtualTime> times,
             std::function<void(VirtualTime)> dump);
  TimedDumps(const TimedDumps&) = delete;
  TimedDumps& operator=(const TimedDumps&) = delete;

  VirtualTime next_event() const override;
  void on_event(VirtualTime when) override;

 private:
  std::vector<VirtualTime> times_;  // sorted
  std::size_t next_ = 0;
  std::function<void(VirtualTime)> dump_;
  DeviceRegistration events_;
};

// "2s,4.5s,500ms": the moments in time order, or an error naming the bad one.
std::variant<std::vector<VirtualTime>, std::string> parse_dump_times(std::string_view text);
// The file name of a dump taken at a moment: the time in milliseconds before the extension.
std::string dump_name_at(const std::string& file, VirtualTime when);
