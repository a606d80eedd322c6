// The CPU's side of the INTR line: the machine asks whatever drives it (the 8259 pair on a
// PC) for the vector of the next interrupt at every I/O boundary where the line is up. The
// core knows nothing else of the controller, so it stays below the chips.
#pragma once

#include <cstdint>

class InterruptController {
 public:
  virtual ~InterruptController() = default;
  // The vector of the request that may interrupt now, if any; answering takes the request
  // into service, as an interrupt acknowledge cycle does.
  virtual bool acknowledge(std::uint8_t& vector) = 0;
  // The INTR line: up exactly while acknowledge would answer. Read at every boundary, so it
  // is a plain flag the controller keeps up to date whenever its registers change.
  bool requesting() const { return requesting_; }

 protected:
  void set_requesting(bool up) { requesting_ = up; }

 private:
  bool requesting_ = false;
};
