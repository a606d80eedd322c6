// The comm port layer: the caller's link through a FOSSIL driver on interrupt 14h. The
// library keeps no buffer of its own; with no port (255) every operation does nothing.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

constexpr std::uint16_t FOSSIL_CARRIER = 0x0080;
constexpr std::uint16_t FOSSIL_DATA_READY = 0x0100;
constexpr std::uint16_t FOSSIL_TX_EMPTY = 0x4000;
constexpr std::uint16_t FOSSIL_SIGNATURE = 0x1954;

void fossil_init();
void fossil_deinit();
std::uint16_t fossil_status();
void fossil_send_char(std::uint8_t b);
void fossil_send_string(std::string_view text);
std::uint8_t fossil_receive_char();
bool fossil_char_ready();
bool carrier_present();
void fossil_drain_output();
void fossil_purge_output();
void fossil_set_dtr(bool raise);
void fossil_reopen();

}  // namespace door
