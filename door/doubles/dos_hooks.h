// DOS's date, time and program loading answered by the program driving the machine, hooked in
// front of interrupt 21h; everything else passed on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"

class DosHooks {
 public:
  explicit DosHooks(Machine& m);
  std::uint16_t year = 1997;
  std::uint8_t month = 12, day = 25, weekday = 4;
  std::uint8_t hour = 9, minute = 5, second = 7, hundredths = 0;
  struct Exec {
    std::string program, tail;
  };
  std::vector<Exec> execs;
  std::function<void(const Exec&)> on_exec;  // runs "as the child"
  bool take_exec = true;                     // false: DOS itself runs the program
  // After each write (40h) DOS carried out: the handle and the byte count asked for.
  std::function<void(std::uint16_t handle, std::uint16_t count)> after_write;

 private:
  void service(Regs& r);
  Machine& machine_;
  FarPtr previous_;
};
