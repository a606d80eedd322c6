// A FOSSIL serial driver on interrupt 14h for COM1 (port 0): interrupt-driven transmit and
// receive rings over the UART, CTS and RTS flow control, and the calls a door uses (01h-06h,
// 08h-0Ch, 1Ah). It answers 04h with 1954h; without it int 14h answers nothing of the kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/machine.h"

class Uart;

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

class FossilDriver {
 public:
  // Takes vector 14h; the UART's interrupt vector only while a port is initialised (04h).
  FossilDriver(Machine& machine, Uart& uart);
  FossilDriver(const FossilDriver&) = delete;
  FossilDriver& operator=(const FossilDriver&) = delete;
  // A program took a port with a caller on the line (04h with the carrier up): a door, whose
  // end hands the node back to its host at once.
  bool served_a_caller() const { return served_a_caller_; }

 private:
  void service(Regs& r);
  void interrupt();
  std::uint16_t port(std::uint16_t reg) const { return static_cast<std::uint16_t>(base_ + reg); }
  bool carrier();
  void set_modem_control(std::uint8_t bit, bool on);
  void feed_transmitter();
  // One step of a wait for room or for the ring to empty; true once it hung up on a caller
  // who has read nothing for too long.
  bool hung_up_stalled(VirtualTime wait_began);
  void kick();
  void release_receiver();
  bool queue(std::uint8_t byte);
  std::uint16_t status();
  std::uint16_t polled_status();
  void transmit_waiting(Regs& r);
  void receive_waiting(Regs& r);
  void drain();
  void init(Regs& r);
  void deinit();
  std::uint8_t vector() const;
  std::uint8_t irq_bit() const;

  Machine& m_;
  Uart& uart_;
  std::uint16_t base_;
  std::deque<std::uint8_t> rx_, tx_;
  bool active_ = false;
  bool served_a_caller_ = false;
  bool overrun_ = false;
  FarPtr saved_vector_{};
  std::uint8_t saved_mask_bit_ = 0;
  std::uint16_t last_status_ = 0;
  VirtualTime last_status_time_ = NEVER;
  VirtualTime last_sent_ = NEVER;  // when a byte last left the transmit ring
  FarPtr isr_entry_{};
};
