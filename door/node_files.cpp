// Node files; see node_files.h.
#include "door/node_files.h"

#include <algorithm>
#include <array>
#include <vector>

#include "door/door_files.h"
#include "door/door_state.h"
#include "door/dos_calls.h"
#include "door/text_utils.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/text_file.h"

namespace door {

namespace {
// Keeps this node's UserOn.BBS entry in memory and writes it out, reads and sets the sysop paging
// mode, and applies the limits for a security level. Status changes touch only the shared useron
// record until door_update_useron adds the caller's details, encodes it and writes it in place.
// Paging questions go from the mode file through parse_paging_mode to the day's hours.
// apply_security picks a record with find_limits and puts the results in exitinfo.
UserOnRecord useron;
}  // namespace

std::array<std::uint8_t, USERON_SIZE> useron_encode(const UserOnRecord& r) {
  // Starting from the image carries over the bytes no field covers: 72 to 74, 102, and 114 to the
  // end.
  std::array<std::uint8_t, USERON_SIZE> out = r.image;
  // A shorter name leaves nothing of a longer one behind it.
  std::fill_n(out.begin(), 72, 0);
  // Each cleared range is the field's length byte plus its longest text, here 1 + 25.
  std::fill_n(out.begin() + 75, 26, 0);
  std::fill_n(out.begin() + 103, 11, 0);
  put_pstring(out, 0, 35, r.name);
  put_pstring(out, 36, 35, r.handle);
  put_pstring(out, 75, 25, r.location);
  out[101] = r.status;
  put_pstring(out, 103, 10, r.status_text);
  return out;
}

const UserOnRecord& useron_entry() {
  return useron;
}

// The image is cleared too, so the next entry written carries nothing over from before.
void useron_reset() {
  useron = UserOnRecord{};
}

void useron_set_status(std::uint8_t status, std::string_view text) {
  useron.status = status;
  useron.status_text = std::string(text);
}

void door_update_useron() {
  // Cut to the field widths here, so useron_entry shows the same texts that go into the file.
  useron.name = cut(exitinfo.user_name, 35);
  useron.handle = cut(exitinfo.handle, 35);
  useron.location = cut(exitinfo.location, 25);
  std::array<std::uint8_t, USERON_SIZE> bytes = useron_encode(useron);
  // Entries count from 0, so index 3 is written at byte 642. The result of the write is not looked
  // at.
  write_at(state.system_path + "UserOn.BBS", OPEN_READ_WRITE_DENY_NONE,
           state.useron_index * USERON_SIZE, bytes);
}

namespace {
constexpr std::size_t PAGESTAT_MAX = 4096;
// Room for 4096 records of 80 bytes.
constexpr std::size_t LIMITS_MAX = 80 * 4096;
constexpr int RUN_ERROR_READ_PAST_END = 100;
constexpr std::uint8_t MODE_HOURS = 1, MODE_OFF = 2, MODE_ON = 3;

// Connection speeds with their LIMITS.RA field; any other speed takes offset 24.
struct SpeedField {
  std::uint16_t baud;
  // Byte offset of a 16-bit field within the 80-byte record.
  std::size_t offset;
};
// Speed 0 has a field of its own at 26 and does not share the one for unlisted speeds.
constexpr std::array<SpeedField, 11> SPEED_FIELDS{{{0, 26},
                                                   {300, 4},
                                                   {1200, 6},
                                                   {2400, 8},
                                                   {4800, 10},
                                                   {7200, 12},
                                                   {9600, 14},
                                                   {12000, 16},
                                                   {14400, 18},
                                                   {16800, 20},
                                                   {19200, 22}}};
constexpr std::size_t OTHER_SPEED_FIELD = 24;

// File names are joined straight on to the result, so system_path must already end in a backslash;
// node_dir is given one here.
std::string node_folder() {
  return state.node_dir.empty() ? state.system_path : add_backslash(state.node_dir);
}
}  // namespace

void remove_userdoes() {
  // Not there is the usual case: the host may have removed it first.
  (void)dos_delete(node_folder() + "UserDoes." + num_to_str(state.node));
}

std::uint8_t parse_paging_mode(std::span<const std::uint8_t> bytes) {
  std::vector<std::string> lines = text_lines(bytes);
  if (lines.empty()) return MODE_HOURS;
  std::string t = trim(lines[0]);
  std::int32_t v = text_to_int(t);
  // A text that is no number also converts to 0, so 0 counts as a mode only when it is written as
  // one.
  if (v == 0 && t != "0" && t != "+0" && t != "-0") return MODE_HOURS;
  return static_cast<std::uint8_t>(v);
}

std::uint8_t paging_mode() {
  std::uint16_t handle = 0;
  // A file that cannot be opened means paging hours, but a read or close error after that is a
  // run-time error.
  if (dos_open(state.system_path + "PageStat.RA", OPEN_READ_DENY_WRITE, handle) != 0)
    return MODE_HOURS;
  std::vector<std::uint8_t> bytes(PAGESTAT_MAX);
  std::uint32_t done = 0;
  std::uint16_t e = dos_read_host(handle, bytes.data(), PAGESTAT_MAX, done);
  // Closed before either error is raised, so the handle is not left open on a failed read.
  std::uint16_t c = dos_close(handle);
  if (e != 0) run_error(e);
  if (c != 0) run_error(c);
  // Drops the unused part of the buffer, so only bytes that came from the file are parsed.
  bytes.resize(done);
  return parse_paging_mode(bytes);
}

// The new mode is written over the old in one write and the file then cut after it, so that
// a door stopped in between leaves a readable mode, never an empty file.
void set_paging_mode(std::uint8_t mode) {
  std::uint16_t handle = 0;
  std::string name = state.system_path + "PageStat.RA";
  // Opening does not empty an existing file; one is created only when this fails.
  if (dos_open(name, DOS_WRITE | DOS_DENY_WRITE, handle) != 0) {
    if (std::uint16_t e = dos_create(name, handle); e != 0) run_error(e);
  }
  std::string line = num_to_str(mode) + "\r\n";
  std::uint32_t done = 0;
  std::uint16_t e =
      dos_write_host(handle, line.data(), static_cast<std::uint32_t>(line.size()), done);
  std::uint16_t none = 0;
  // A DOS write of zero bytes ends the file at the current position, which removes whatever a
  // longer old file had after the new line. It is skipped when the line did not go out whole.
  if (e == 0 && done == line.size()) e = dos_write(handle, DOS_TRANSFER_AREA, 0, none);
  std::uint16_t c = dos_close(handle);
  if (e != 0) run_error(e);
  // On a full disk DOS reports no error, only fewer bytes written, so the count needs its own
  // test.
  if (done != line.size()) run_error(RUN_ERROR_DISK_WRITE);
  if (c != 0) run_error(c);
}

// Texts in HH:MM with leading zeros sort as times do. Both ends are excluded: 09:00 to 17:00
// begins at 09:01.
bool paging_hours_allow(std::string_view s, std::string_view e, std::string_view now) {
  if (s < e) return now > s && now < e;
  // Here the hours run past midnight: 22:00 to 06:00 allows 23:30 and 05:00 but not 12:00. Equal
  // start and end allow every time but that one minute.
  return now > s || now < e;
}

bool paging_allowed_now() {
  std::uint8_t mode = paging_mode();
  if (mode == MODE_OFF) return false;
  if (mode == MODE_ON) return true;
  // Paging hours, and for a mode this library does not know the same: a PageStat.RA the
  // host would not write is read as a damaged one is.
  std::uint8_t d = dos_get_date().weekday % 7;
  // Today's hours are the ones consulted, also after midnight: at 01:00 on Tuesday, Tuesday's
  // entry decides, not Monday's.
  return paging_hours_allow(state.paging_start[d], state.paging_end[d], time_string(false, false));
}

// Only an exact speed matches: 9600 gives 14, while 38400 is not listed and gives 24.
std::size_t limits_field_for_speed(std::uint16_t baud) {
  for (const SpeedField& f : SPEED_FIELDS)
    if (f.baud == baud) return f.offset;
  return OTHER_SPEED_FIELD;
}

bool find_limits(std::span<const std::uint8_t> bytes, std::uint16_t level,
                 std::array<std::uint8_t, LIMITS_RECORD_SIZE>& best) {
  best.fill(0);
  // Only whole records are searched: 200 bytes hold two, and the 40 left over make the result
  // false.
  std::size_t whole = bytes.size() / LIMITS_RECORD_SIZE * LIMITS_RECORD_SIZE;
  for (std::size_t at = 0; at < whole; at += LIMITS_RECORD_SIZE) {
    std::uint16_t security = get_u16(bytes, at);
    // best starts as zeros, so its first word is the highest security taken so far. For level 50,
    // records 10, 30, 60 and 30 leave the first 30; a record with security 0 is never taken.
    if (security > get_u16(best, 0) && security <= level)
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), LIMITS_RECORD_SIZE,
                  best.begin());
  }
  return whole == bytes.size();
}

// The start directory's LIMITS.RA comes before the system one, which is tried only when the first
// does not open.
void apply_security(std::uint16_t level) {
  std::vector<std::uint8_t> bytes;
  bool opened = false;
  std::uint16_t e = read_file(state.start_dir_slash + "LIMITS.RA", OPEN_READ_DENY_WRITE, LIMITS_MAX,
                              bytes, opened);
  if (!opened)
    e = read_file(state.system_path + "LIMITS.RA", OPEN_READ_DENY_WRITE, LIMITS_MAX, bytes, opened);
  // Only a file that is not there leaves the limits alone; one that opens must be read.
  if (opened && e != 0) run_error(e);
  if (opened) {
    std::array<std::uint8_t, LIMITS_RECORD_SIZE> best{};
    if (!find_limits(bytes, level, best)) run_error(RUN_ERROR_READ_PAST_END);
    std::uint16_t limit = get_u16(best, 2);
    // Comparing before subtracting keeps the unsigned result from wrapping. A limit of 60 with 45
    // used leaves 15, and with 70 used leaves 1. When no record fits, the limit is 0, so 1 minute
    // is left.
    exitinfo.minutes_left = limit > exitinfo.minutes_used
                                ? static_cast<std::uint16_t>(limit - exitinfo.minutes_used)
                                : 1;
    exitinfo.download_limit = get_u16(best, limits_field_for_speed(exitinfo.baud));
  }
  // The level is set even when neither file opened and the limits stayed as they were.
  exitinfo.security = level;
}

}  // namespace door
