// Time, inactivity and carrier watch; see door_time.h.
#include "door/door_time.h"

#include <algorithm>

#include "door/comm.h"
#include "door/door_halt.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/lang.h"
#include "door/status_bar.h"
#include "door/system_log.h"
#include "door/text_utils.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"
#include "platform/services/bios_timer.h"

namespace door {

// Counts the caller's minutes and idle time in BIOS ticks and ends the call when time, carrier or
// patience runs out. time_tick adds the ticks since its previous call to the counters in watch.
// door_check turns full minutes into changes of exitinfo and redraws the status bar, while
// door_inactivity_step puts the idle count to the hook. Nothing here runs by itself: the counts
// move only when door_check or another caller reaches time_tick.
std::uint16_t idle_limit_minutes = 5;

namespace {
// The balance is an unsigned 16-bit number, so taking a minute from 0 gives 65535. A balance above
// this mark is read as below zero.
constexpr std::uint16_t MINUTES_WENT_NEGATIVE = 60000;
constexpr int BAR_LOWER_ROW = 24;
constexpr int BAR_UPPER_ROW = 23;
constexpr int MINUTES_COLUMN = 22;
constexpr int CHAT_COLUMN = 56;
constexpr int CLOCK_COLUMN = 67;

constexpr std::uint16_t TIME_UP_TEXT = 64;
constexpr std::uint16_t MINUTES_TEXT = 40;

TimeWatch watch;

// The caller is told, as the host tells one whose time ran out at its own prompt.
[[noreturn]] void time_up() {
  write_stdout("\r\n" + lang_text(TIME_UP_TEXT) + "\r\n");
  log_write("Time limit exceeded. User disconnected.");
  door_halt();
}

// The text is padded to 10 columns so that "9 mins" wipes out the end of "10 mins". The values
// drawn are kept in watch, and door_check draws again only when one of them differs.
void refresh_minutes_field() {
  std::uint8_t saved = crt_text_attr();
  crt_set_text_attr(status_attr());
  screen_write_at(MINUTES_COLUMN, BAR_LOWER_ROW,
                  pad_right(num_to_str(exitinfo.minutes_left) + " mins ", 10));
  if (exitinfo.wants_chat) {
    crt_set_text_attr(chat_attr());
    screen_write_at(CHAT_COLUMN, BAR_LOWER_ROW, "[WANTS CHAT]");
  }
  crt_set_text_attr(saved);
  watch.shown_minutes = exitinfo.minutes_left;
  watch.shown_chat = exitinfo.wants_chat;
}

void refresh_clock() {
  std::uint8_t saved = crt_text_attr();
  watch.clock_tick = bios_ticks();
  crt_set_text_attr(status_attr());
  screen_write_at(CLOCK_COLUMN, BAR_UPPER_ROW, "[Time:" + time_string(false, false) + "]");
  crt_set_text_attr(saved);
}
}  // namespace

std::int32_t bios_ticks() {
  return static_cast<std::int32_t>(machine().read32(BDA_TICK_COUNT));
}

const TimeWatch& time_watch() {
  return watch;
}

// With last_tick back at 0 the next time_tick only takes a new base, so the time up to that call
// is charged to nobody.
void time_watch_reset() {
  watch = TimeWatch{};
}

void time_tick() {
  std::int32_t now = bios_ticks();
  // The first call has no earlier reading, and after midnight the count is lower than last_tick;
  // both add nothing and just set the new base. Otherwise 1000 followed by 1018 adds 18 ticks.
  if (now > watch.last_tick && watch.last_tick > 0) {
    auto d = static_cast<std::uint16_t>(now - watch.last_tick);
    if (state.inactivity_on) {
      watch.idle_ticks = static_cast<std::uint16_t>(watch.idle_ticks + d);
      watch.idle_ticks_long += d;
    }
    // Frozen time stops the minute count but not the idle count. last_tick still moves on, so the
    // frozen stretch is not charged once time runs again.
    if (!state.time_frozen) watch.minute_ticks = static_cast<std::uint16_t>(watch.minute_ticks + d);
  }
  watch.last_tick = now;
}

void door_check() {
  time_tick();
  if (!state.local_mode && !carrier_present()) {
    log_write("Carrier lost.");
    door_halt();
  }
  // Minutes are booked one by one so that the hook sees each value: 2500 ticks book two minutes
  // and leave 316. The ticks come off before the hook runs, so a hook that reaches door_check
  // again does not book the same minute twice.
  while (watch.minute_ticks >= TICKS_PER_MINUTE) {
    watch.minute_ticks = static_cast<std::uint16_t>(watch.minute_ticks - TICKS_PER_MINUTE);
    exitinfo.minutes_left = static_cast<std::uint16_t>(exitinfo.minutes_left - 1);
    exitinfo.minutes_used = static_cast<std::int16_t>(exitinfo.minutes_used + 1);
    if (state.minute_hook != nullptr) state.minute_hook(exitinfo.minutes_left);
    status_bar_show(static_cast<std::uint8_t>(exitinfo.status_page + 10));
    // Tested after the hook, so minutes the hook adds to exitinfo still count. The second half
    // catches a balance that was already 0 before this minute was booked.
    if (exitinfo.minutes_left == 0 || exitinfo.minutes_left > MINUTES_WENT_NEGATIVE) time_up();
  }
  if (exitinfo.status_page == 1 &&
      (exitinfo.minutes_left != watch.shown_minutes || exitinfo.wants_chat != watch.shown_chat))
    refresh_minutes_field();
  if (exitinfo.status_page == 4) {
    std::int32_t now = bios_ticks();
    // A count below clock_tick means midnight has passed; without that test the clock would stand
    // still until the new day's count caught up.
    if (now < watch.clock_tick || now > watch.clock_tick + TICKS_PER_MINUTE) refresh_clock();
  }
}

void book_passed_minutes() {
  time_tick();
  // Stops at a balance of 0 instead of wrapping: with 3276 ticks and 2 minutes left it books two
  // and leaves 1092 ticks unbooked.
  while (watch.minute_ticks >= TICKS_PER_MINUTE && exitinfo.minutes_left != 0 &&
         exitinfo.minutes_left <= MINUTES_WENT_NEGATIVE) {
    watch.minute_ticks = static_cast<std::uint16_t>(watch.minute_ticks - TICKS_PER_MINUTE);
    exitinfo.minutes_left = static_cast<std::uint16_t>(exitinfo.minutes_left - 1);
    exitinfo.minutes_used = static_cast<std::int16_t>(exitinfo.minutes_used + 1);
  }
}

// Moves minutes between used and left, so their sum stays the same. Lowering the balance to 0 does
// not end the call by itself, because door_check tests it only after booking a minute; that next
// minute takes it to 65535 and ends the call.
void door_adjust_time(std::int16_t minutes) {
  int count = minutes < 0 ? -minutes : minutes;
  for (int i = 0; i < count; ++i) {
    if (minutes > 0) {
      exitinfo.minutes_used = static_cast<std::int16_t>(exitinfo.minutes_used - 1);
      exitinfo.minutes_left = static_cast<std::uint16_t>(exitinfo.minutes_left + 1);
    } else {
      exitinfo.minutes_used = static_cast<std::int16_t>(exitinfo.minutes_used + 1);
      exitinfo.minutes_left = static_cast<std::uint16_t>(exitinfo.minutes_left - 1);
    }
    door_check();
  }
}

// Replaces the ticks gathered so far with one full minute, which door_check books even while time
// is frozen.
void door_end_minute_now() {
  watch.minute_ticks = TICKS_PER_MINUTE;
}

void door_inactivity_step() {
  // Asks again only after more than a minute of further idling: first at 1093 ticks, which gives 1
  // minute. The mark is set before the hook is called, so a hook that itself polls for keys is not
  // asked twice for one minute.
  if (watch.idle_ticks_long - watch.idle_asked_long > TICKS_PER_MINUTE) {
    watch.idle_asked = watch.idle_ticks;
    watch.idle_asked_long = watch.idle_ticks_long;
    std::uint32_t minutes =
        std::min<std::uint32_t>(watch.idle_ticks_long / TICKS_PER_MINUTE, 0xFFFF);
    if (state.inactivity_hook != nullptr &&
        state.inactivity_hook(static_cast<std::uint16_t>(minutes))) {
      log_write("Keyboard inactivity timeout. User disconnected.");
      door_hang_up();  // the hook's farewell reaches the caller whole
      door_halt();
    }
  }
}

// The counts and their marks must be cleared together. A mark left above its count would make the
// unsigned difference huge, and the hook would be asked at once.
void door_reset_idle() {
  watch.idle_ticks = 0;
  watch.idle_asked = 0;
  watch.idle_ticks_long = 0;
  watch.idle_asked_long = 0;
}

void default_minute_hook(std::uint16_t minutes_left) {
  // 0 needs no warning, as door_check goes on to time_up with its own text.
  if (minutes_left != 5 && minutes_left != 2 && minutes_left != 1) return;
  std::string unit = lang_text(MINUTES_TEXT);
  // The language texts hold only the plural: for one minute a final "s" goes (minutes, minutos).
  if (minutes_left == 1 && !unit.empty() && (unit.back() == 's' || unit.back() == 'S'))
    unit.pop_back();
  write_stdout("\r\n" + lang_text(65) + " " + num_to_str(minutes_left) + " " + unit + "\r\n");
}

// Only decides; door_inactivity_step does the hanging up. With a limit of 5 it warns at 4 idle
// minutes and returns true at 5. With a limit of 1 no warning comes, since the first question is
// already asked at 1.
bool default_inactivity_hook(std::uint16_t idle_minutes) {
  if (idle_limit_minutes == 0) return false;
  if (idle_minutes + 1 == idle_limit_minutes) {
    write_stdout("\r\n" + lang_text(67) + "\r\n");
    return false;
  }
  if (idle_minutes < idle_limit_minutes) return false;
  write_stdout("\r\n" + lang_text(66) + "\r\n");
  return true;
}

}  // namespace door
