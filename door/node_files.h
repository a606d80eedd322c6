// The host's small shared files: this node's entry in UserOn.BBS, its activity file, the
// sysop paging state in PageStat.RA and the time and download limits of LIMITS.RA. The readers take
// bytes, so they run on a buffer as well as on the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace door {

constexpr std::size_t LIMITS_RECORD_SIZE = 80;
constexpr std::size_t USERON_SIZE = 214;

// One entry of UserOn.BBS, kept whole so that the bytes the library does not use go back as
// they are in memory.
struct UserOnRecord {
  std::string name;         // 35
  std::string handle;       // 35
  std::string location;     // 25
  std::uint8_t status = 0;  // 255 while a sysop shell runs
  std::string status_text;  // 10
  std::array<std::uint8_t, USERON_SIZE> image{};
};
std::array<std::uint8_t, USERON_SIZE> useron_encode(const UserOnRecord& r);

// This node's entry (record state.useron_index), as last written; only this unit changes it.
const UserOnRecord& useron_entry();
void useron_reset();
void useron_set_status(std::uint8_t status, std::string_view text);  // written by the next update
// Writes this node's entry with the caller's name, handle and location; a missing UserOn.BBS
// is left so.
void door_update_useron();

void remove_userdoes();
std::uint8_t paging_mode();
void set_paging_mode(std::uint8_t mode);
bool paging_allowed_now();
// Paging hours as texts HH:MM compared with the time now.
bool paging_hours_allow(std::string_view start, std::string_view end, std::string_view now);
void apply_security(std::uint16_t level);

// PageStat.RA's first line as a mode; 1 (paging hours) when it is not a number.
std::uint8_t parse_paging_mode(std::span<const std::uint8_t> bytes);
// The best LIMITS.RA record for a level: the highest security not above it (the first of
// equals); all zero when none. False when the file ends inside a record.
bool find_limits(std::span<const std::uint8_t> bytes, std::uint16_t level,
                 std::array<std::uint8_t, LIMITS_RECORD_SIZE>& best);
// The download limit field of a record for a connection speed.
std::size_t limits_field_for_speed(std::uint16_t baud);

}  // namespace door
