// The FOSSIL driver; see fossil.h. The rings are filled and emptied by the driver's own
// interrupt handler on the UART's IRQ, so bytes keep moving while the program computes; the
// int 14h calls only touch the rings. Waiting calls give up once the carrier is gone, so a
// caller who vanishes is never a hang.
#include "platform/services/fossil.h"

#include <algorithm>
#include <deque>

#include "platform/chips/pic_ports.h"
#include "platform/chips/uart.h"

namespace {

constexpr std::uint16_t FOSSIL_INFO = 0x051A;    // revision 5, highest function 1Ah
constexpr std::uint8_t FCR_ON_AND_CLEAR = 0xC7;  // FIFOs on, both cleared, trigger at 14
constexpr std::uint8_t LCR_8N1 = 0x03;
// Receive flow control: RTS drops while the ring is this full and rises once it has drained.
constexpr std::size_t RX_HIGH_WATER = FOSSIL_RX_SIZE - 2 * UART_FIFO_SIZE;
constexpr std::size_t RX_LOW_WATER = FOSSIL_RX_SIZE / 2;
// Two status reads this close together with the same answer are a program only polling.
constexpr VirtualTime POLL_IDLE_GAP = NS_PER_MS;
// A caller who stays on line but reads nothing would hold the node for good: a waiting call
// that sees nothing leave the ring for this long hangs up, and the door sees a lost carrier.
constexpr VirtualTime TX_STALL_LIMIT = 120 * NS_PER_SECOND;

}  // namespace

FossilDriver::FossilDriver(Machine& m, Uart& uart) : m_(m), uart_(uart), base_(uart.base()) {
  isr_entry_ = m_.install_native([this](Regs&) { interrupt(); });
  m_.set_vector(0x14, m_.install_native([this](Regs& r) { service(r); }));
}

void FossilDriver::service(Regs& r) {
  if (r.dx != 0) return;  // only COM1 is served
  switch (r.ah()) {
    case 0x01:
      transmit_waiting(r);
      break;
    case 0x02:
      receive_waiting(r);
      break;
    case 0x03:
      r.ax = polled_status();
      break;
    case 0x04:
      init(r);
      break;
    case 0x05:
      deinit();
      break;
    case 0x06:
      set_modem_control(MCR_DTR, r.al() != 0);
      r.ax = status();
      break;
    case 0x08:
      drain();
      break;
    case 0x09:
      tx_.clear();
      break;
    case 0x0A:
      rx_.clear();
      release_receiver();
      break;
    case 0x0B:
      r.ax = queue(r.al()) ? 1 : 0;
      break;
    case 0x0C:
      r.ax = rx_.empty() ? 0xFFFF : rx_.front();
      break;
    case 0x1A: {
      std::uint8_t lcr = m_.in8(port(UART_LCR));
      m_.out8(port(UART_LCR),
              static_cast<std::uint8_t>(r.al() ? lcr | LCR_BREAK : lcr & ~LCR_BREAK));
      break;
    }
    default:
      break;
  }
}

// The UART's interrupt: serve every source until it reports none.
void FossilDriver::interrupt() {
  for (int sources = 0; sources < 8; ++sources) {
    std::uint8_t iir = m_.in8(port(UART_IIR)) & 0x0F;
    if (iir & IIR_NONE) break;
    if (iir == IIR_LINE_STATUS) {
      if (m_.in8(port(UART_LSR)) & LSR_OVERRUN) overrun_ = true;
    } else if ((iir & 0x07) == IIR_RX_DATA) {
      while (m_.in8(port(UART_LSR)) & LSR_DATA_READY) {
        std::uint8_t b = m_.in8(port(UART_DATA));
        if (rx_.size() < FOSSIL_RX_SIZE)
          rx_.push_back(b);
        else
          overrun_ = true;
      }
      if (rx_.size() >= RX_HIGH_WATER) set_modem_control(MCR_RTS, false);
    } else {
      feed_transmitter();  // holding register empty, or CTS came back
    }
  }
  m_.out8(PIC1_COMMAND, PIC_EOI);
}

bool FossilDriver::carrier() {
  return (m_.in8(port(UART_MSR)) & MSR_DCD) != 0;
}

void FossilDriver::set_modem_control(std::uint8_t bit, bool on) {
  std::uint8_t mcr = m_.in8(port(UART_MCR));
  m_.out8(port(UART_MCR), static_cast<std::uint8_t>(on ? mcr | bit : mcr & ~bit));
}

// One byte into the holding register when it is empty and the modem is clear to send.
void FossilDriver::feed_transmitter() {
  if (tx_.empty()) return;
  if ((m_.in8(port(UART_MSR)) & MSR_CTS) == 0) return;
  if ((m_.in8(port(UART_LSR)) & LSR_THR_EMPTY) == 0) return;
  m_.out8(port(UART_DATA), tx_.front());
  tx_.pop_front();
  last_sent_ = m_.now();
}

bool FossilDriver::hung_up_stalled(VirtualTime wait_began) {
  VirtualTime since = last_sent_ == NEVER ? wait_began : std::max(wait_began, last_sent_);
  if (m_.now() - since < TX_STALL_LIMIT) {
    kick();
    m_.idle_poll(since + TX_STALL_LIMIT);
    return false;
  }
  set_modem_control(MCR_DTR, false);
  return true;
}

// The interrupt only fires on a change; a byte queued on an idle transmitter, or one held
// back by CTS whose return was seen by a status read, needs a push from here.
void FossilDriver::kick() {
  bool was_on = m_.interrupt_flag();
  m_.cli();
  feed_transmitter();
  if (was_on) m_.sti();
}

void FossilDriver::release_receiver() {
  if (rx_.size() <= RX_LOW_WATER) set_modem_control(MCR_RTS, true);
}

bool FossilDriver::queue(std::uint8_t byte) {
  if (!active_ || tx_.size() >= FOSSIL_TX_SIZE) return false;
  tx_.push_back(byte);
  kick();
  return true;
}

std::uint16_t FossilDriver::status() {
  std::uint8_t msr = m_.in8(port(UART_MSR));
  std::uint8_t lsr = m_.in8(port(UART_LSR));
  std::uint16_t s = static_cast<std::uint16_t>((msr & 0xF0) | FOSSIL_AL_ALWAYS);
  if (!rx_.empty()) s |= FOSSIL_DATA_READY;
  if (overrun_ || (lsr & LSR_OVERRUN)) s |= FOSSIL_OVERRUN;
  overrun_ = false;
  if (tx_.size() < FOSSIL_TX_SIZE) s |= FOSSIL_TX_ROOM;
  if (tx_.empty() && (lsr & LSR_TX_EMPTY)) s |= FOSSIL_TX_EMPTY;
  return s;
}

// A status read that repeats its answer at once means nothing can change before the next
// device event (a byte time of the UART, a look at the line, a timer tick): sleep to it.
std::uint16_t FossilDriver::polled_status() {
  kick();
  std::uint16_t s = status();
  VirtualTime now = m_.now();
  bool repeated =
      s == last_status_ && last_status_time_ != NEVER && now - last_status_time_ < POLL_IDLE_GAP;
  last_status_ = s;
  last_status_time_ = now;
  if (repeated) m_.idle_poll(NEVER);
  return s;
}

void FossilDriver::transmit_waiting(Regs& r) {
  m_.sti();  // the wait lets the driver's own interrupt empty the ring
  VirtualTime began = m_.now();
  while (active_ && tx_.size() >= FOSSIL_TX_SIZE) {
    if (!carrier() || hung_up_stalled(began)) break;
  }
  bool sent = queue(r.al());
  r.ax = status();
  if (!sent) r.ax |= FOSSIL_TIMEOUT;
}

void FossilDriver::receive_waiting(Regs& r) {
  m_.sti();
  while (active_ && rx_.empty() && carrier()) m_.idle_poll(NEVER);
  if (rx_.empty()) {
    r.ax = static_cast<std::uint16_t>(status() | FOSSIL_TIMEOUT);
    return;
  }
  r.ax = rx_.front();
  rx_.pop_front();
  release_receiver();
}

void FossilDriver::drain() {
  m_.sti();
  VirtualTime began = m_.now();
  while (active_ && carrier() && (status() & FOSSIL_TX_EMPTY) == 0) {
    if (hung_up_stalled(began)) break;
  }
}

void FossilDriver::init(Regs& r) {
  if (!active_) {
    saved_vector_ = m_.get_vector(vector());
    m_.set_vector(vector(), isr_entry_);
    std::uint8_t mask = m_.in8(PIC1_DATA);
    saved_mask_bit_ = static_cast<std::uint8_t>(mask & irq_bit());
    m_.out8(PIC1_DATA, static_cast<std::uint8_t>(mask & ~irq_bit()));
    m_.out8(port(UART_IIR), FCR_ON_AND_CLEAR);
    m_.out8(port(UART_LCR), LCR_8N1);
    m_.out8(port(UART_MCR), MCR_DTR | MCR_RTS | MCR_OUT2);
    m_.out8(port(UART_IER), IER_RX_DATA | IER_TX_EMPTY | IER_LINE_STATUS | IER_MODEM_STATUS);
    active_ = true;
  }
  if (carrier()) served_a_caller_ = true;
  r.ax = FOSSIL_SIGNATURE;
  r.bx = FOSSIL_INFO;
}

// Releases the port: the interrupt goes back to its owner; DTR stays as it is.
void FossilDriver::deinit() {
  if (!active_) return;
  m_.out8(port(UART_IER), 0);
  set_modem_control(MCR_OUT2, false);
  std::uint8_t mask = m_.in8(PIC1_DATA);
  m_.out8(PIC1_DATA, static_cast<std::uint8_t>((mask & ~irq_bit()) | saved_mask_bit_));
  m_.set_vector(vector(), saved_vector_);
  active_ = false;
}

std::uint8_t FossilDriver::vector() const {
  return static_cast<std::uint8_t>(0x08 + uart_.irq());
}
std::uint8_t FossilDriver::irq_bit() const {
  return static_cast<std::uint8_t>(1u << uart_.irq());
}
