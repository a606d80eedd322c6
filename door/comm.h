// The comm port layer: the caller's link through a FOSSIL driver on interrupt 14h, the lowest
// layer of the door. The library keeps no buffer of its own; with no port (255) every
// operation does nothing. It ends nothing: a missing driver is reported to the caller.
#pragma once

#include <cstdint>
#include <string_view>

namespace door {

constexpr std::uint16_t FOSSIL_CARRIER = 0x0080;
constexpr std::uint16_t FOSSIL_DATA_READY = 0x0100;
constexpr std::uint16_t FOSSIL_TX_EMPTY = 0x4000;
constexpr std::uint16_t FOSSIL_SIGNATURE = 0x1954;
constexpr std::uint16_t NO_PORT = 255;

// The FOSSIL port the layer talks to (0 = COM1), NO_PORT for none.
void fossil_set_port(std::uint16_t port);
std::uint16_t fossil_port();
// False when no FOSSIL driver answers on the port; whoever asked ends the program then.
[[nodiscard]] bool fossil_init();
void fossil_deinit();
std::uint16_t fossil_status();
void fossil_send_char(std::uint8_t b);
void fossil_send_string(std::string_view text);
std::uint8_t fossil_receive_char();
bool fossil_char_ready();
bool carrier_present();
void fossil_drain_output();
// The same, given up after about `ms` milliseconds (a caller who stopped reading).
void fossil_drain_output_within(std::uint16_t ms);
// The door's own hang-up: what it has sent reaches the caller first, within HANG_UP_DRAIN_MS,
// then DTR drops.
constexpr std::uint16_t HANG_UP_DRAIN_MS = 2000;
void fossil_hang_up();
void fossil_purge_output();
void fossil_set_dtr(bool raise);
[[nodiscard]] bool fossil_reopen();  // after a shell: the port again, from comm_port
// The words a door writes before it ends because no FOSSIL driver answered.
void fossil_missing_message();

}  // namespace door
