// The DOS date and time (functions 2Ah-2Dh): the host's local clock, or a fixed start given
// for tests, running on with virtual time. Setting the date or time moves this machine's
// clock only, never the host's.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/clock.h"

struct DosDateTime {
  int year = 1980, month = 1, day = 1;
  int weekday = 2;  // 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class DosClock {
 public:
  // `start`: seconds of civil time since 1970 at virtual time 0; none: the host's clock now
  // (its local time zone is looked up when the date or time is first asked for or set: a
  // program that never asks does not read the zone files).
  explicit DosClock(std::optional<std::int64_t> start);
  DosDateTime at(VirtualTime now) const;
  // False (and nothing changes) for a date DOS cannot hold or a time that does not exist.
  bool set_date(VirtualTime now, int year, int month, int day);
  bool set_time(VirtualTime now, int hour, int minute, int second, int hundredths);

 private:
  std::int64_t centiseconds(VirtualTime now) const;
  void take_local_offset() const;
  mutable std::int64_t start_ = 0;  // civil centiseconds since 1970 at virtual time 0
  // The host's clock at virtual time 0, in seconds since 1970 (UTC), while its local offset is
  // still to be added to start_.
  mutable std::optional<std::int64_t> host_start_;
};

// Days since 1970-01-01 of a civil date, and back.
std::int64_t days_from_civil(std::int64_t year, int month, int day);
void civil_from_days(std::int64_t days, int& year, int& month, int& day);
