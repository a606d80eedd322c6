// Shared pieces of the storyview tests: a run of the whole program on a test machine, timed
// actions, and the screen read back as text and attributes.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"
#include "screenfx/screenfx.h"
#include "storyview/storyview.h"
#include "tests/support/scratch_dir.h"

// Calls each action when virtual time reaches its moment.
class TimedActions : public Device {
 public:
  explicit TimedActions(Machine& m) : events_(m.add_device(this)) {}
  TimedActions(const TimedActions&) = delete;
  TimedActions& operator=(const TimedActions&) = delete;

  void at(VirtualTime when, std::function<void()> action) {
    actions_.push_back({when, std::move(action)});
  }
  VirtualTime next_event() const override {
    VirtualTime next = NEVER;
    for (const auto& a : actions_)
      if (!a.done && a.when < next) next = a.when;
    return next;
  }
  void on_event(VirtualTime when) override {
    for (auto& a : actions_) {
      if (!a.done && a.when == when) {
        a.done = true;
        a.action();
        return;
      }
    }
  }

 private:
  struct Action {
    VirtualTime when;
    std::function<void()> action;
    bool done = false;
  };
  DeviceRegistration events_;
  std::vector<Action> actions_;
};

constexpr VirtualTime ms(std::uint64_t n) {
  return n * NS_PER_MS;
}

// Runs the unit initialisations and a program body as the launcher would; the exit code.
inline int run_program(const std::function<void()>& body) {
  try {
    crt_init();
    screenfx::screenfx_init();
    storyview::storyview_init();
    body();
    halt(0);
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

inline std::string screen_row(int row) {  // 1-based
  std::string s;
  for (int c = 0; c < 80; ++c)
    s.push_back(static_cast<char>(machine().read8(0xB8000 + ((row - 1) * 80 + c) * 2)));
  return s;
}

inline std::uint8_t screen_attr(int row, int column) {
  return machine().read8(0xB8000 + ((row - 1) * 80 + (column - 1)) * 2 + 1);
}

inline std::string read_host_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
