// The host's small shared files: this node's activity file, the sysop paging state in
// PageStat.RA and the time and download limits of LIMITS.RA. The readers take bytes, so they
// run on a buffer as well as on the file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace door {

constexpr std::size_t LIMITS_RECORD_SIZE = 80;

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
