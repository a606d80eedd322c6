// The far side of the serial port: the modem and the line to the caller, as the UART sees
// them. The host provides it (a telnet caller on a socket, a raw descriptor) and tests script
// it; the PC only ever reaches it through the UART.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/clock.h"

class SerialLink {
 public:
  virtual ~SerialLink() = default;

  // Data carrier detect: a caller is on the line.
  virtual bool carrier() = 0;
  // Clear to send: the line takes another byte now. It drops while the caller stops reading,
  // so the link never holds more than a bounded amount of unsent data.
  virtual bool clear_to_send() = 0;
  // One byte that left the UART's shift register.
  virtual void transmit(std::uint8_t byte) = 0;
  // The next byte from the caller, once it has arrived; nothing while none is there.
  virtual std::optional<std::uint8_t> receive() = 0;
  // When to look for arriving bytes or a changed line again: the exact moment for a scripted
  // line, a short poll interval for a host one, NEVER when nothing more can come.
  virtual VirtualTime next_arrival(VirtualTime now) const = 0;
  // Lowered DTR: the modem hangs up and the carrier goes.
  virtual void hang_up() = 0;
  // The line held in the break state (a telnet BREAK for a network caller).
  virtual void send_break() = 0;
  // Sleeps up to `timeout`, ending early when the caller's side has something new (bytes,
  // room to send, a hang-up). Links that cannot tell just sleep.
  virtual void wait(std::chrono::nanoseconds timeout) = 0;
};
