// 8259 pair on ports 20h/21h and A0h/A1h; see pic.h.
#include "platform/chips/pic.h"

#include "platform/machine.h"

namespace {
// Priority order of the cascade: IRQ 0, 1, then the slave (its in-service bit on the master is
// IRQ 2, set while any slave interrupt is served), 8-15, then 3-7.
constexpr int PRIORITY[16] = {0, 1, 2, 8, 9, 10, 11, 12, 13, 14, 15, 3, 4, 5, 6, 7};
// The loop in highest_request skips this number, so it is never delivered as an interrupt itself;
// its in-service bit only marks that the slave is being served.
constexpr int CASCADE_IRQ = 2;
}  // namespace

Pic::Pic(Machine& machine) : machine_(machine) {
  for (int c = 0; c < 2; ++c) {
    ports_[c] = machine.map_ports(
        c == 0 ? PIC1_COMMAND : PIC2_COMMAND, 2, this,
        [](void* pic, std::uint16_t port) { return static_cast<Pic*>(pic)->read_port(port); },
        [](void* pic, std::uint16_t port, std::uint8_t value) {
          static_cast<Pic*>(pic)->write_port(port, value);
        });
  }
  machine.connect_interrupt_controller(this);
}

std::uint8_t Pic::read_port(std::uint16_t port) const {
  const int c = port >= PIC2_COMMAND ? 1 : 0;
  if ((port & 1) != 0) return static_cast<std::uint8_t>(mask_ >> (8 * c));
  // Both registers hold the pair in one 16-bit word, the slave in the high byte, hence the shift
  // by 8 * c.
  std::uint16_t r = read_isr_[c] ? in_service_ : request_;
  return static_cast<std::uint8_t>(r >> (8 * c));
}

void Pic::write_port(std::uint16_t port, std::uint8_t value) {
  const int c = port >= PIC2_COMMAND ? 1 : 0;
  if ((port & 1) == 0) {
    write_command(c, value);
  } else if (init_step_[c] > 0) {  // ICW2..ICW4 after an ICW1
    if (init_step_[c] == 1) base_[c] = static_cast<std::uint8_t>(value & 0xF8);
    // The step runs 1, 2, 3 and back to 0, so three data writes follow an ICW1 before the port
    // reaches the mask again; only the first sets the vector base.
    init_step_[c] = init_step_[c] >= 3 ? 0 : init_step_[c] + 1;
  } else {
    mask_ = static_cast<std::uint16_t>((mask_ & (c == 0 ? 0xFF00 : 0x00FF)) | (value << (8 * c)));
  }
  update_line();
}

Pic::~Pic() {
  machine_.connect_interrupt_controller(nullptr);
}

void Pic::write_command(int c, std::uint8_t value) {
  if (value & 0x10) {  // ICW1: restart initialisation
    init_step_[c] = 1;
    mask_ &= static_cast<std::uint16_t>(c == 0 ? 0xFF00 : 0x00FF);
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) read_isr_[c] = (value & 0x01) != 0;
    return;
  }
  if ((value & 0xE0) == 0x20) {  // non-specific EOI: clear the highest in-service bit
    // The search stays within the addressed controller, so ending a slave interrupt takes two
    // EOIs: one clears its own bit, the other bit 2 on the master.
    for (int irq : PRIORITY) {
      if ((irq >= 8) != (c == 1)) continue;
      if (in_service_ & (1u << irq)) {
        in_service_ &= static_cast<std::uint16_t>(~(1u << irq));
        break;
      }
    }
    return;
  }
  if ((value & 0xE0) == 0x60) {  // specific EOI
    int irq = (value & 7) + 8 * c;
    in_service_ &= static_cast<std::uint16_t>(~(1u << irq));
  }
}

// A second raise before the acknowledge merges with the first, since there is one bit per IRQ.
void Pic::raise(int irq) {
  request_ |= static_cast<std::uint16_t>(1u << irq);
  update_line();
}
void Pic::lower(int irq) {
  request_ &= static_cast<std::uint16_t>(~(1u << irq));
  update_line();
}
bool Pic::masked(int irq) const {
  // Masking IRQ 2 on the master blocks the whole slave, whatever the slave's own mask says.
  if (irq >= 8 && (mask_ & 0x04)) return true;
  return (mask_ & (1u << irq)) != 0;
}

int Pic::highest_request() const {
  if ((request_ & ~mask_) == 0) return -1;  // the common case at every I/O boundary
  for (int irq : PRIORITY)
    if (irq != CASCADE_IRQ && (request_ & (1u << irq)) && !masked(irq)) return irq;
  return -1;
}

int Pic::highest_in_service() const {
  for (int irq : PRIORITY)
    if (in_service_ & (1u << irq)) return irq;
  return -1;
}

static int rank(int irq) {
  for (int i = 0; i < 16; ++i)
    if (PRIORITY[i] == irq) return i;
  return 16;
}

// A request must strictly outrank what is in service. While IRQ 10 is served, bit 2 is set too and
// gives rank 2: IRQ 1 (rank 1) gets through, IRQ 8 (rank 3) waits.
bool Pic::pending() const {
  int req = highest_request();
  if (req < 0) return false;
  int isr = highest_in_service();
  return isr < 0 || rank(req) < rank(isr);
}

// On false, vector is left untouched.
bool Pic::acknowledge(std::uint8_t& vector) {
  if (!pending()) return false;
  int irq = highest_request();
  request_ &= static_cast<std::uint16_t>(~(1u << irq));
  in_service_ |= static_cast<std::uint16_t>(1u << irq);
  if (irq >= 8) in_service_ |= 1u << CASCADE_IRQ;
  // With the slave's base at 70h, IRQ 10 gives 70h + 2 = 72h.
  vector = static_cast<std::uint8_t>(irq < 8 ? base_[0] + irq : base_[1] + (irq - 8));
  update_line();
  return true;
}
