// The DOS clock; see dos_clock.h.
#include "platform/services/dos_clock.h"

#include <chrono>
#include <ctime>

namespace {
constexpr std::int64_t CENTIS_PER_DAY = 86400 * 100;
constexpr int FIRST_YEAR = 1980;  // what the DOS date can hold
constexpr int LAST_YEAR = 2099;

// Century years are leap only when 400 divides them: 2000 is, 2100 is not.
bool leap(std::int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
// Needs m from 1 to 12, as it indexes DAYS with m - 1; set_date checks the month before calling.
int month_days(std::int64_t y, int m) {
  static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : DAYS[m - 1];
}
}  // namespace

// Counting in 400-year eras from 0000-03-01 makes every era the same length.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // January and February count with the year before, which puts the leap day at the very end of a
  // counted year.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is moved down by 399 first to land in its
  // own era.
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  std::int64_t yoe = y - era * 400;
  // Days since 1 March: 1 March gives 0, and 1 January (1 + 9 = 10) gives 1532 / 5 = 306.
  std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365; the last term keeps the era's final day,
  // 146096, in year 399 instead of 400.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

DosClock::DosClock(std::optional<std::int64_t> start) {
  // A given start is already civil time, so host_start_ stays empty and no zone offset is added
  // later.
  if (start) {
    start_ = *start * 100;
    return;
  }
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  start_ = static_cast<std::int64_t>(t) * 100 + (ms % 1000) / 10;
  host_start_ = static_cast<std::int64_t>(t);
}

// The zone's offset at the moment the clock started, as if it had been taken then.
void DosClock::take_local_offset() const {
  const auto t = static_cast<std::time_t>(*host_start_);
  std::tm local{};
  localtime_r(&t, &local);
  start_ += static_cast<std::int64_t>(local.tm_gmtoff) * 100;
  // Emptying this makes the offset count once; otherwise each later reading would add it again.
  host_start_.reset();
}

std::int64_t DosClock::centiseconds(VirtualTime now) const {
  if (host_start_) take_local_offset();
  return start_ + static_cast<std::int64_t>(now / (10 * NS_PER_MS));
}

DosDateTime DosClock::at(VirtualTime now) const {
  std::int64_t c = centiseconds(now);
  // Rounds down before 1970 too: c = -1 gives day -1 and in_day 8639999, which is 23:59:59.99.
  std::int64_t days = c >= 0 ? c / CENTIS_PER_DAY : (c - CENTIS_PER_DAY + 1) / CENTIS_PER_DAY;
  std::int64_t in_day = c - days * CENTIS_PER_DAY;
  DosDateTime d;
  civil_from_days(days, d.year, d.month, d.day);
  d.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  d.hour = static_cast<int>(in_day / 360000);
  d.minute = static_cast<int>(in_day / 6000 % 60);
  d.second = static_cast<int>(in_day / 100 % 60);
  d.hundredths = static_cast<int>(in_day % 100);
  return d;
}

bool DosClock::set_date(VirtualTime now, int year, int month, int day) {
  if (year < FIRST_YEAR || year > LAST_YEAR || month < 1 || month > 12 || day < 1 ||
      day > month_days(year, month))
    return false;
  // Must come before start_ changes: it settles a pending zone offset, which would otherwise be
  // added on top of the date being set.
  std::int64_t c = centiseconds(now);
  std::int64_t in_day = ((c % CENTIS_PER_DAY) + CENTIS_PER_DAY) % CENTIS_PER_DAY;
  start_ += days_from_civil(year, month, day) * CENTIS_PER_DAY + in_day - c;
  return true;
}

bool DosClock::set_time(VirtualTime now, int hour, int minute, int second, int hundredths) {
  if (hour > 23 || minute > 59 || second > 59 || hundredths > 99 || hour < 0 || minute < 0 ||
      second < 0 || hundredths < 0)
    return false;
  std::int64_t c = centiseconds(now);
  // Midnight of the current day, found with a remainder that is never negative, so the date stays
  // as it was.
  std::int64_t day_start = c - (((c % CENTIS_PER_DAY) + CENTIS_PER_DAY) % CENTIS_PER_DAY);
  std::int64_t wanted = day_start + ((hour * 60 + minute) * 60 + second) * 100 + hundredths;
  start_ += wanted - c;
  return true;
}
