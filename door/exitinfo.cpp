// The EXITINFO.BBS codec; see exitinfo.h. One line per field, offset and width as the host
// lays them out.
#include "door/exitinfo.h"

#include <algorithm>
#include <cstring>

namespace door {

std::string get_pstring(std::span<const std::uint8_t> b, std::size_t at, std::size_t max) {
  if (at >= b.size()) return {};
  // A length byte beyond the field's size is damage: take no more than the field holds.
  std::size_t n = std::min<std::size_t>({b[at], max, b.size() - at - 1});
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), n);
}

void put_pstring(std::span<std::uint8_t> b, std::size_t at, std::size_t max, std::string_view s) {
  std::size_t n = std::min(s.size(), max);
  b[at] = static_cast<std::uint8_t>(n);
  std::memcpy(b.data() + at + 1, s.data(), n);
  // Bytes past the text keep what the host had there.
}

std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{get_u16(b, at)} | (std::uint32_t{get_u16(b, at + 2)} << 16);
}

void put_u16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  put_u16(b, at, static_cast<std::uint16_t>(v));
  put_u16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

namespace {

// The one table of where each field lives; read and write walk it the same way.
template <class Codec>
void walk_fields(Codec&& c, auto& r) {
  c.u16(0, r.baud);
  c.i32(2, r.total_calls);
  c.str(6, 35, r.last_caller);
  c.str(241, 35, r.user_name);
  c.str(277, 25, r.location);
  c.str(507, 35, r.handle);
  c.str(543, 80, r.comment);
  c.str(628, 15, r.data_phone);
  c.str(644, 15, r.voice_phone);
  c.str(660, 5, r.last_time);
  c.str(666, 8, r.last_date);
  c.u8(675, r.attribute);
  c.u8(676, r.attribute2);
  for (std::size_t i = 0; i < 4; ++i) c.u8(677 + i, r.flags[i]);
  c.u32(681, r.credit);
  c.u16(689, r.messages_posted);
  c.u16(691, r.security);
  c.u32(693, r.last_read);
  c.u32(697, r.times_called);
  c.u32(701, r.uploads);
  c.u32(705, r.downloads);
  c.u32(709, r.upload_kb);
  c.u32(713, r.download_kb);
  c.i16(721, r.minutes_used);
  c.u16(723, r.screen_length);
  c.u16(726, r.group);
  c.str(1128, 8, r.first_call_date);
  c.str(1137, 8, r.birth_date);
  c.u8(1157, r.date_format);
  c.u8(1257, r.event_due);
  c.str(1258, 5, r.event_start);
  c.u8(1264, r.event_errorlevel);
  c.u16(1293, r.minutes_left);
  c.i16(1299, r.user_record);
  c.u16(1305, r.download_limit);
  c.str(1307, 5, r.record_time);
  c.flag(1317, r.wants_chat);
  c.flag(1971, r.error_free);
  c.flag(1972, r.sysop_next);
  c.flag(1973, r.emsi_session);
  c.str(2097, 40, r.emsi_requests);
  c.str(2138, 40, r.emsi_software);
  c.u8(2263, r.status_page);
  c.flag(2276, r.rip_mode);
}

struct Reader {
  std::span<const std::uint8_t> b;
  void u8(std::size_t at, std::uint8_t& v) { v = b[at]; }
  void flag(std::size_t at, bool& v) { v = b[at] != 0; }
  void u16(std::size_t at, std::uint16_t& v) { v = get_u16(b, at); }
  void i16(std::size_t at, std::int16_t& v) { v = static_cast<std::int16_t>(get_u16(b, at)); }
  void u32(std::size_t at, std::uint32_t& v) { v = get_u32(b, at); }
  void i32(std::size_t at, std::int32_t& v) { v = static_cast<std::int32_t>(get_u32(b, at)); }
  void str(std::size_t at, std::size_t max, std::string& v) { v = get_pstring(b, at, max); }
};

struct Writer {
  std::span<std::uint8_t> b;
  void u8(std::size_t at, const std::uint8_t& v) { b[at] = v; }
  // A host may store true as any non-zero byte: keep its byte unless the truth changed.
  void flag(std::size_t at, const bool& v) {
    if ((b[at] != 0) != v) b[at] = v ? 1 : 0;
  }
  void u16(std::size_t at, const std::uint16_t& v) { put_u16(b, at, v); }
  void i16(std::size_t at, const std::int16_t& v) { put_u16(b, at, static_cast<std::uint16_t>(v)); }
  void u32(std::size_t at, const std::uint32_t& v) { put_u32(b, at, v); }
  void i32(std::size_t at, const std::int32_t& v) { put_u32(b, at, static_cast<std::uint32_t>(v)); }
  void str(std::size_t at, std::size_t max, const std::string& v) {
    // An unchanged text keeps its bytes, a damaged length byte included.
    if (get_pstring(b, at, max) != v.substr(0, std::min(v.size(), max))) put_pstring(b, at, max, v);
  }
};

}  // namespace

void exitinfo_decode(std::span<const std::uint8_t> bytes, ExitInfoRecord& record) {
  std::size_t n = std::min(bytes.size(), EXITINFO_SIZE);
  std::copy_n(bytes.begin(), n, record.image.begin());
  walk_fields(Reader{record.image}, record);
}

std::array<std::uint8_t, EXITINFO_SIZE> exitinfo_encode(const ExitInfoRecord& record) {
  std::array<std::uint8_t, EXITINFO_SIZE> out = record.image;
  walk_fields(Writer{out}, record);
  return out;
}

}  // namespace door
