// EXITINFO.BBS, the host's 2363-byte drop file: the fields the library and its programs use,
// decoded from and encoded into the file image with explicit little-endian codecs. The image
// keeps every other byte exactly as the host wrote it, so the write-back returns them unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace door {

constexpr std::size_t EXITINFO_SIZE = 2363;
constexpr std::uint8_t EXITINFO_CLEAR_WANTED = 0x02;  // attribute, bit 1
constexpr std::uint8_t EXITINFO_ANSI = 0x08;          // attribute, bit 3
constexpr std::uint8_t EXITINFO_AVATAR = 0x02;        // attribute2, bit 1

struct ExitInfoRecord {
  std::uint16_t baud = 0;  // bits per second, 0 for a local call
  std::int32_t total_calls = 0;
  std::string last_caller;              // 35
  std::string user_name;                // 35
  std::string location;                 // 25
  std::string handle;                   // 35
  std::string comment;                  // 80
  std::string data_phone;               // 15
  std::string voice_phone;              // 15
  std::string last_time;                // 5, HH:MM
  std::string last_date;                // 8, MM-DD-YY
  std::uint8_t attribute = 0;           // bit 1 clear screen wanted, bit 3 ANSI
  std::uint8_t attribute2 = 0;          // bit 1 AVATAR
  std::array<std::uint8_t, 4> flags{};  // sets A, B, C, D
  std::uint32_t credit = 0;
  std::uint16_t messages_posted = 0;
  std::uint16_t security = 0;
  std::uint32_t last_read = 0;
  std::uint32_t times_called = 0;
  std::uint32_t uploads = 0;
  std::uint32_t downloads = 0;
  std::uint32_t upload_kb = 0;
  std::uint32_t download_kb = 0;
  std::int16_t minutes_used = 0;  // today
  std::uint16_t screen_length = 0;
  std::uint16_t group = 0;
  std::string first_call_date;   // 8
  std::string birth_date;        // 8
  std::uint8_t date_format = 0;  // 1 to 4
  std::uint8_t event_due = 0;    // 1 = an event is due
  std::string event_start;       // 5
  std::uint8_t event_errorlevel = 0;
  std::uint16_t minutes_left = 0;
  std::int16_t user_record = 0;
  std::uint16_t download_limit = 0;  // kilobytes
  std::string record_time;           // 5, set on write-back
  bool wants_chat = false;
  bool error_free = false;
  bool sysop_next = false;
  bool emsi_session = false;
  std::string emsi_requests;     // 40
  std::string emsi_software;     // 40
  std::uint8_t status_page = 0;  // 1 to 10
  bool rip_mode = false;

  std::array<std::uint8_t, EXITINFO_SIZE> image{};  // the file as last read or written
};

// Lays bytes over the record's image (a short file leaves the rest as it was) and decodes
// every field from the result.
void exitinfo_decode(std::span<const std::uint8_t> bytes, ExitInfoRecord& record);
// The image with every field of the record written into it.
std::array<std::uint8_t, EXITINFO_SIZE> exitinfo_encode(const ExitInfoRecord& record);

// Length-prefixed strings and little-endian integers at byte offsets, for every BBS file.
std::string get_pstring(std::span<const std::uint8_t> b, std::size_t at, std::size_t max);
void put_pstring(std::span<std::uint8_t> b, std::size_t at, std::size_t max, std::string_view s);
std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at);
std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at);
void put_u16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v);
void put_u32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v);

}  // namespace door
