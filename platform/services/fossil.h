// A FOSSIL serial driver on interrupt 14h for COM1 (port 0): interrupt-driven transmit and
// receive rings over the UART, CTS and RTS flow control, and the calls a door uses (01h-06h,
// 08h-0Ch, 1Ah). It answers 04h with 1954h; without it int 14h answers nothing of the kind.
#pragma once

#include <cstddef>
#include <cstdint>

class Machine;

constexpr std::uint16_t FOSSIL_SIGNATURE = 0x1954;
constexpr std::size_t FOSSIL_RX_SIZE = 1024;  // bytes the driver holds for the program
constexpr std::size_t FOSSIL_TX_SIZE = 1024;

// Status word of 03h (AH line status, AL modem status) as FOSSILs give it.
constexpr std::uint16_t FOSSIL_DCD = 0x0080;
constexpr std::uint16_t FOSSIL_AL_ALWAYS = 0x0008;
constexpr std::uint16_t FOSSIL_DATA_READY = 0x0100;
constexpr std::uint16_t FOSSIL_OVERRUN = 0x0200;
constexpr std::uint16_t FOSSIL_TX_ROOM = 0x2000;   // the transmit ring takes a byte
constexpr std::uint16_t FOSSIL_TX_EMPTY = 0x4000;  // everything has left the UART
constexpr std::uint16_t FOSSIL_TIMEOUT = 0x8000;

// Needs the UART (install_uart) first.
void install_fossil(Machine& m);
