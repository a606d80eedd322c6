// A FOSSIL driver on interrupt 14h whose caller is the program driving the machine (a test, a
// fuzz harness): bytes the door sends pile up in `sent`, bytes put in `incoming` arrive one per
// receive call. Lowering DTR drops the carrier.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

class FakeFossil {
 public:
  explicit FakeFossil(Machine& m);
  std::string sent;
  std::deque<std::uint8_t> incoming;
  bool carrier = true;
  bool answers = true;  // false: no driver signature, as with no FOSSIL loaded
  int inits = 0, deinits = 0, purges = 0, breaks = 0;
  bool dtr = true;
  std::vector<std::uint16_t> ports_used;  // DX of every call
  void type(std::string_view bytes) {
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
    empty_polls_ = 0;
  }
  std::function<void()> on_send;  // after each byte sent: the caller reacting to what came
  // From 0: the caller hangs up after this many status polls in a row found nothing to read,
  // as one who has typed all there is and left (the door would otherwise watch the line for
  // as long as the caller's time lasts).
  int hang_up_after_empty_polls = -1;

 private:
  void service(Regs& r);
  Machine& machine_;
  int empty_polls_ = 0;
};
