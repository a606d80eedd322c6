// The 16550A UART; see uart.h. Without a link the modem lines read as a port with nothing
// plugged in: no carrier, no CTS, and transmitted bytes vanish at the connector.
#include "platform/chips/uart.h"

#include <algorithm>

#include "platform/chips/pic.h"
#include "platform/serial_link.h"

namespace {
constexpr std::uint8_t FCR_ENABLE = 0x01;
constexpr std::uint8_t FCR_CLEAR_RX = 0x02;
constexpr std::uint8_t MCR_WRITABLE = 0x1F;
// How often the lines are looked at while RTS keeps the modem from sending.
constexpr VirtualTime HELD_LINE_LOOK = 10 * NS_PER_MS;
}  // namespace

Uart::Uart(Machine& machine, Pic& pic, std::uint16_t base, int irq, SerialLink* link)
    : machine_(machine), pic_(pic), base_(base), irq_(irq), link_(nullptr) {
  ports_ = machine_.map_ports(
      base_, 8, [this](std::uint16_t p) { return read(p); },
      [this](std::uint16_t p, std::uint8_t v) { write(p, v); });
  events_ = machine_.add_device(this);
  plug(link);
}

void Uart::plug(SerialLink* link) {
  if (link_ != nullptr || link == nullptr) return;
  link_ = link;
  // A caller brings input from outside, and an idle machine sleeps on the line, so a
  // caller's byte wakes it at once.
  machine_.add_input_source(this);
  machine_.clock().set_sleeper([this](std::chrono::nanoseconds gap) {
    link_->wait(gap);
    news_ = true;
  });
  look_at_line(machine_.now());
  msr_ &= static_cast<std::uint8_t>(~(MSR_DELTA_CTS | MSR_DELTA_DCD));
  machine_.refile_device(this);
}

Uart::~Uart() {
  if (link_ == nullptr) return;
  machine_.clock().set_sleeper(nullptr);
  machine_.remove_input_source(this);
}

VirtualTime Uart::character_time() const {
  std::uint32_t divisor = divisor_ == 0 ? 0x10000 : divisor_;
  return periods_to_ns(10ull * divisor, 1, UART_CLOCK_HZ);
}

VirtualTime Uart::next_event() const {
  if (news_) return 0;
  VirtualTime next = tsr_done_;
  if (link_ != nullptr) {
    VirtualTime arrival = link_->next_arrival(machine_.now());
    if (arrival != NEVER) next = std::min(next, std::max(arrival, next_receive_));
  }
  return next;
}

void Uart::on_event(VirtualTime when) {
  news_ = false;
  if (tsr_done_ <= when) {
    if (link_ != nullptr && link_->carrier()) link_->transmit(tsr_);
    tsr_done_ = NEVER;
    if (thr_full_) {
      tsr_ = thr_;
      thr_full_ = false;
      tsr_done_ = when + character_time();
      tx_empty_pending_ = true;
    }
  }
  look_at_line(when);
  update_irq();
}

// The modem's lines are wires: the status register shows them as they are now.
void Uart::read_modem_lines() {
  bool dcd = link_ != nullptr && link_->carrier();
  bool cts = dcd && link_->clear_to_send();
  std::uint8_t lines =
      static_cast<std::uint8_t>((dcd ? MSR_DCD | MSR_DSR : 0) | (cts ? MSR_CTS : 0));
  std::uint8_t changed = static_cast<std::uint8_t>((msr_ ^ lines) & (MSR_DCD | MSR_CTS));
  msr_ = static_cast<std::uint8_t>((msr_ & 0x0F) | lines);
  if (changed & MSR_DCD) msr_ |= MSR_DELTA_DCD;
  if (changed & MSR_CTS) msr_ |= MSR_DELTA_CTS;
}

// One received byte per character time while RTS lets the modem send.
void Uart::look_at_line(VirtualTime now) {
  read_modem_lines();
  bool dcd = (msr_ & MSR_DCD) != 0;
  if (link_ == nullptr || !dcd || now < next_receive_) return;
  if ((mcr_ & MCR_RTS) == 0) {
    next_receive_ = now + HELD_LINE_LOOK;  // the modem holds its data; watch the lines only
    return;
  }
  std::optional<std::uint8_t> byte = link_->receive();
  next_receive_ = now + character_time();
  if (!byte) return;
  std::size_t room = fifos_on_ ? UART_FIFO_SIZE : 1;
  if (rx_fifo_.size() >= room)
    line_errors_ |= LSR_OVERRUN;  // nobody read in time: the byte is lost
  else
    rx_fifo_.push_back(*byte);
}

std::uint8_t Uart::pending_interrupt() const {
  if ((ier_ & IER_LINE_STATUS) && line_errors_) return IIR_LINE_STATUS;
  if ((ier_ & IER_RX_DATA) && !rx_fifo_.empty()) return IIR_RX_DATA;
  if ((ier_ & IER_TX_EMPTY) && tx_empty_pending_ && !thr_full_) return IIR_TX_EMPTY;
  if ((ier_ & IER_MODEM_STATUS) && (msr_ & 0x0F)) return IIR_MODEM_STATUS;
  return IIR_NONE;
}

void Uart::update_irq() {
  bool line = (mcr_ & MCR_OUT2) && pending_interrupt() != IIR_NONE;
  if (line && !irq_line_) pic_.raise(irq_);
  if (!line && irq_line_) pic_.lower(irq_);
  irq_line_ = line;
}

std::uint8_t Uart::read(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  switch (port - base_) {
    case UART_DATA:
      if (lcr_ & LCR_DLAB) {
        value = static_cast<std::uint8_t>(divisor_);
      } else {
        value = rx_fifo_.empty() ? 0 : rx_fifo_.front();
        if (!rx_fifo_.empty()) rx_fifo_.pop_front();
      }
      break;
    case UART_IER:
      value = (lcr_ & LCR_DLAB) ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
      break;
    case UART_IIR:
      value = pending_interrupt();
      if (value == IIR_TX_EMPTY) tx_empty_pending_ = false;  // reading the source clears it
      if (fifos_on_) value |= IIR_FIFOS_ON;
      break;
    case UART_LCR:
      value = lcr_;
      break;
    case UART_MCR:
      value = mcr_;
      break;
    case UART_LSR:
      value = line_errors_;
      if (!rx_fifo_.empty()) value |= LSR_DATA_READY;
      if (!thr_full_) value |= LSR_THR_EMPTY;
      if (!thr_full_ && tsr_done_ == NEVER) value |= LSR_TX_EMPTY;
      line_errors_ = 0;
      break;
    case UART_MSR:
      read_modem_lines();
      value = msr_;
      msr_ &= 0xF0;  // reading clears the delta bits
      break;
    case UART_SCR:
      value = scr_;
      break;
  }
  update_irq();
  return value;
}

void Uart::write(std::uint16_t port, std::uint8_t value) {
  switch (port - base_) {
    case UART_DATA:
      if (lcr_ & LCR_DLAB) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
      } else if (tsr_done_ == NEVER) {
        tsr_ = value;  // straight into the idle shift register
        tsr_done_ = machine_.now() + character_time();
        tx_empty_pending_ = true;
        machine_.reschedule();
      } else {
        thr_ = value;  // a full holding register is overwritten, as on the chip
        thr_full_ = true;
        tx_empty_pending_ = false;
      }
      break;
    case UART_IER:
      if (lcr_ & LCR_DLAB) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
      } else {
        // Enabling the transmitter interrupt with the holding register empty fires it at once.
        if ((value & IER_TX_EMPTY) && !(ier_ & IER_TX_EMPTY) && !thr_full_)
          tx_empty_pending_ = true;
        ier_ = value & 0x0F;
      }
      break;
    case UART_IIR:
      fifos_on_ = (value & FCR_ENABLE) != 0;
      if ((value & FCR_CLEAR_RX) || !fifos_on_) rx_fifo_.clear();
      break;
    case UART_LCR: {
      bool break_started = (value & LCR_BREAK) && !(lcr_ & LCR_BREAK);
      lcr_ = value;
      if (break_started && link_ != nullptr && link_->carrier()) link_->send_break();
      break;
    }
    case UART_MCR: {
      bool dtr_dropped = (mcr_ & MCR_DTR) && !(value & MCR_DTR);
      if ((value & MCR_RTS) && !(mcr_ & MCR_RTS)) next_receive_ = machine_.now();
      mcr_ = value & MCR_WRITABLE;
      if (dtr_dropped && link_ != nullptr) {
        link_->hang_up();
        look_at_line(machine_.now());
      }
      break;
    }
    case UART_SCR:
      scr_ = value;
      break;
    default:
      break;
  }
  update_irq();
}
