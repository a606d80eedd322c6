// A serial line for tests: the caller's bytes arrive at given virtual times, what the PC
// sends is kept, and carrier and clear-to-send change when the test says.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/serial_link.h"

class ScriptedLink : public SerialLink {
 public:
  mutable bool up = true;              // carrier
  mutable bool cts = true;             // the caller reads
  VirtualTime drop_at = NEVER;         // the caller hangs up at this moment
  mutable VirtualTime cts_at = NEVER;  // clear to send comes back at this moment
  std::string sent;
  int breaks = 0;
  bool hung_up = false;

  void arrive(VirtualTime when, std::string_view bytes) {
    for (char c : bytes) arrivals_.emplace_back(when, static_cast<std::uint8_t>(c));
  }
  std::size_t waiting() const { return arrivals_.size(); }

  bool carrier() override {
    if (now() >= drop_at) up = false;
    return up;
  }
  bool clear_to_send() override {
    if (now() >= cts_at) {
      cts = true;
      cts_at = NEVER;
    }
    return cts;
  }
  void transmit(std::uint8_t byte) override { sent.push_back(static_cast<char>(byte)); }
  std::optional<std::uint8_t> receive() override {
    if (!carrier() || arrivals_.empty() || arrivals_.front().first > now()) return std::nullopt;
    std::uint8_t b = arrivals_.front().second;
    arrivals_.pop_front();
    return b;
  }
  VirtualTime next_arrival(VirtualTime now) const override {
    VirtualTime next = NEVER;
    if (up && !arrivals_.empty()) next = std::max(now, arrivals_.front().first);
    if (up) next = std::min({next, drop_at, cts_at});
    return next;
  }
  void hang_up() override {
    up = false;
    hung_up = true;
  }
  void send_break() override { ++breaks; }
  void wait(std::chrono::nanoseconds) override {}

 private:
  // The PC asks about the line while it is still being built, before it is current.
  static VirtualTime now() { return has_machine() ? machine().now() : 0; }
  mutable std::deque<std::pair<VirtualTime, std::uint8_t>> arrivals_;
};
