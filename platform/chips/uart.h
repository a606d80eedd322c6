// The 16550A UART of a COM port at its eight registers, with the modem behind it reached
// through a SerialLink. Bytes move at the character time the divisor latch sets; the
// interrupt line (gated by OUT2) goes to the PIC. The FOSSIL driver is the only user.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/machine.h"
#include "platform/registration.h"

class Pic;
class SerialLink;

constexpr std::uint16_t COM1_BASE = 0x3F8;
constexpr int COM1_IRQ = 4;

// Register offsets from the base port.
constexpr std::uint16_t UART_DATA = 0;  // RBR read, THR write; DLL with DLAB
constexpr std::uint16_t UART_IER = 1;   // DLM with DLAB
constexpr std::uint16_t UART_IIR = 2;   // FCR on write
constexpr std::uint16_t UART_LCR = 3;
constexpr std::uint16_t UART_MCR = 4;
constexpr std::uint16_t UART_LSR = 5;
constexpr std::uint16_t UART_MSR = 6;
constexpr std::uint16_t UART_SCR = 7;

constexpr std::uint8_t IER_RX_DATA = 0x01;
constexpr std::uint8_t IER_TX_EMPTY = 0x02;
constexpr std::uint8_t IER_LINE_STATUS = 0x04;
constexpr std::uint8_t IER_MODEM_STATUS = 0x08;

constexpr std::uint8_t IIR_NONE = 0x01;  // no interrupt pending
constexpr std::uint8_t IIR_MODEM_STATUS = 0x00;
constexpr std::uint8_t IIR_TX_EMPTY = 0x02;
constexpr std::uint8_t IIR_RX_DATA = 0x04;
constexpr std::uint8_t IIR_LINE_STATUS = 0x06;
constexpr std::uint8_t IIR_FIFOS_ON = 0xC0;

constexpr std::uint8_t LCR_BREAK = 0x40;
constexpr std::uint8_t LCR_DLAB = 0x80;

constexpr std::uint8_t MCR_DTR = 0x01;
constexpr std::uint8_t MCR_RTS = 0x02;
constexpr std::uint8_t MCR_OUT2 = 0x08;  // connects the interrupt line to the PIC

constexpr std::uint8_t LSR_DATA_READY = 0x01;
constexpr std::uint8_t LSR_OVERRUN = 0x02;
constexpr std::uint8_t LSR_THR_EMPTY = 0x20;
constexpr std::uint8_t LSR_TX_EMPTY = 0x40;  // holding and shift register both empty

constexpr std::uint8_t MSR_DELTA_CTS = 0x01;
constexpr std::uint8_t MSR_DELTA_DCD = 0x08;
constexpr std::uint8_t MSR_CTS = 0x10;
constexpr std::uint8_t MSR_DSR = 0x20;
constexpr std::uint8_t MSR_DCD = 0x80;

constexpr std::size_t UART_FIFO_SIZE = 16;
constexpr std::uint32_t UART_CLOCK_HZ = 115200;  // 1.8432 MHz / 16: the rate at divisor 1

class Uart : public Device {
 public:
  // Without a link the port has nothing plugged in: no carrier, bytes vanish at the connector.
  Uart(Machine& machine, Pic& pic, std::uint16_t base, int irq, SerialLink* link);
  ~Uart() override;
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  VirtualTime next_event() const override;
  void on_event(VirtualTime when) override;
  // With nothing plugged in only the program's own writes move the next event; a link's
  // bytes come when the host has them, so a port with a cable is asked at every boundary.
  bool announces_reschedules() const override { return link_ == nullptr; }

  std::uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  // Ten bits (start, eight data, stop) at the divisor's rate.
  VirtualTime character_time() const;
  // The host woke from a sleep with news on the line: look at it at once.
  void line_news() {
    news_ = true;
    machine_.reschedule();
  }
  SerialLink* link() const { return link_; }
  // Plugs a link into an empty port (the cable a host hands over after power-on); a port
  // that has one keeps it.
  void plug(SerialLink* link);

 private:
  std::uint8_t read(std::uint16_t port);
  void write(std::uint16_t port, std::uint8_t value);
  void read_modem_lines();
  void look_at_line(VirtualTime now);
  std::uint8_t pending_interrupt() const;
  void update_irq();

  Machine& machine_;
  Pic& pic_;
  PortRegistration ports_;
  DeviceRegistration events_;
  std::uint16_t base_;
  int irq_;
  SerialLink* link_;
  std::deque<std::uint8_t> rx_fifo_;
  std::uint8_t thr_ = 0;
  bool thr_full_ = false;
  std::uint8_t tsr_ = 0;
  VirtualTime tsr_done_ = NEVER;  // when the byte in the shift register has left
  VirtualTime next_receive_ = 0;  // one byte per character time comes in
  std::uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0;
  std::uint8_t line_errors_ = 0;  // overrun, until LSR is read
  std::uint8_t msr_ = 0;
  // The BBS host has set the port up before the door starts: locked at 115200 bit/s.
  std::uint16_t divisor_ = 1;
  bool fifos_on_ = false;
  bool tx_empty_pending_ = false;  // THRE interrupt armed until IIR is read or THR written
  bool irq_line_ = false;
  bool news_ = false;
};
