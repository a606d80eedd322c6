// The two cascaded 8259 interrupt controllers: request, mask and in-service registers,
// fully nested priority, non-specific end of interrupt. IRQ 0-7 map to vectors 08h-0Fh,
// IRQ 8-15 to 70h-77h, as the BIOS programs them.
#pragma once

#include <array>
#include <cstdint>

#include "platform/chips/pic_ports.h"
#include "platform/interrupt_controller.h"
#include "platform/registration.h"

class Machine;

class Pic : public InterruptController {
 public:
  // Drives the machine's INTR line from construction until it goes.
  explicit Pic(Machine& machine);
  ~Pic() override;
  Pic(const Pic&) = delete;
  Pic& operator=(const Pic&) = delete;
  void raise(int irq);  // edge: sets the request bit
  void lower(int irq);  // withdraws a request that was not yet acknowledged
  bool masked(int irq) const;
  std::uint16_t mask() const { return mask_; }
  // The vector of the highest-priority request that may interrupt now, if any; acknowledging
  // moves it from request to in-service.
  bool acknowledge(std::uint8_t& vector) override;
  bool pending() const;

 private:
  int highest_request() const;
  int highest_in_service() const;
  std::uint8_t read_port(std::uint16_t port) const;
  void write_port(std::uint16_t port, std::uint8_t value);
  void write_command(int controller, std::uint8_t value);
  void update_line() { set_requesting(pending()); }

  Machine& machine_;
  std::array<PortRegistration, 2> ports_;
  std::uint16_t request_ = 0;
  std::uint16_t in_service_ = 0;
  std::uint16_t mask_ = 0;
  std::uint8_t base_[2] = {0x08, 0x70};
  int init_step_[2] = {0, 0};
  bool read_isr_[2] = {false, false};
};
