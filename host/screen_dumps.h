// The screen written to files, at the end of a run and at chosen moments of virtual time:
// as a PNG exactly as the display shows it, and as the raw screen memory (text mode: the
// 4000 bytes of character/attribute cells; mode 13h: the 64000 pixels, then the 768 bytes of
// the DAC's 6-bit components).
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"

class Pc;

// Writes whichever of the two paths is not empty; a failure is reported on stderr.
void write_screen_dumps(Pc& pc, const std::string& program, const std::string& png_path,
                        const std::string& bin_path);

// "shot.png" at 1500 ms is "shot-1500.png": the moment goes before the extension.
std::string timed_dump_name(const std::string& path, std::uint64_t ms);

// Dumps the screen when virtual time reaches each of the moments (milliseconds from the
// start), under the timed names of the two paths.
class TimedDumps : public Device {
 public:
  TimedDumps(Pc& pc, std::string program, std::vector<std::uint64_t> moments_ms,
             std::string png_path, std::string bin_path);
  TimedDumps(const TimedDumps&) = delete;
  TimedDumps& operator=(const TimedDumps&) = delete;
  VirtualTime next_event() const override;
  void on_event(VirtualTime when) override;

 private:
  Pc& pc_;
  DeviceRegistration registration_;
  std::string program_, png_path_, bin_path_;
  std::vector<std::uint64_t> moments_ms_;  // ascending, the next one first
  std::size_t next_ = 0;
};
