// The 8259 pair as programs see it: command and mask ports, and the end of interrupt that
// every hardware interrupt handler sends before it returns.
#pragma once

#include <cstdint>

constexpr std::uint16_t PIC1_COMMAND = 0x20;
constexpr std::uint16_t PIC1_DATA = 0x21;  // the master's mask register (IRQ 0-7)
constexpr std::uint16_t PIC2_COMMAND = 0xA0;
constexpr std::uint16_t PIC2_DATA = 0xA1;  // the slave's mask register (IRQ 8-15)
constexpr std::uint8_t PIC_EOI = 0x20;     // non-specific end of interrupt
