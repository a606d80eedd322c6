// The Sound Blaster driver: brings up a Sound Blaster, Pro or 16 for the software mixer
// (DSP reset and version, output format and rate, DMA buffer, the Pro's output mixer, an
// endless auto-initialise transfer, the card's interrupt, the timer service) and undoes it
// all from the exit chain. The card's own interrupt only acknowledges the card.
#pragma once

#include <cstdint>

#include "sound/dma.h"
#include "sound/status.h"

struct Regs;

namespace sound {

struct SbDriver {
  std::uint16_t port_digit = 0;
  std::uint16_t base_port = 0;
  std::uint16_t irq = 0;
  std::uint16_t dma = 0;
  std::uint8_t vector = 0;
  std::uint16_t pic_port = 0;  // its mask register is pic_port + 1
  std::uint8_t saved_mask = 0;
  std::uint8_t irq_bit = 0;
  std::uint16_t version = 0;  // major x 256 + minor
  bool auto_init = false;
  bool stereo = false;
  std::uint16_t reverse_stereo = 0;  // wished and stereo; the mixer's panning follows it
  bool sb16 = false;
  bool sixteen_bit = false;
  std::uint8_t time_constant = 0;
  std::uint16_t output_rate = 0;
  std::uint16_t mode = 0;  // output mode flags given to the mixer
  std::uint16_t block_count = 0;
  std::uint16_t ack_port = 0;
  DmaBuffer buffer;
  FarPtr saved_vector = NIL_PTR;
  std::uint16_t ems_found = 0;
};

// Unit initialisation: the driver not started.
void sb_driver_init();
// Starts the card; ends the program with "Unable to reset DSP." when none answers. A wish
// counts only when it equals 1.
void sb_init(std::uint16_t port_digit, std::uint16_t irq, std::uint16_t dma, std::uint32_t rate,
             std::uint16_t want_stereo, std::uint16_t reverse_stereo, std::uint16_t want_16bit);
// The exit procedure sb_init links into the exit chain.
void sb_shutdown();
// The card's interrupt: the plain form for auto-initialise output, and the form that starts
// the next single-cycle block on DSPs before 2.00.
void sb_irq_handler(Regs& regs);
void sb_irq_handler_restarting(Regs& regs);
// The timer service's pre-callback: hands the DMA play position to the mixer.
[[nodiscard]] Status sb_poll_dma();

std::uint16_t dsp_reset(std::uint16_t port_digit);  // 1 when the DSP answered
void dsp_write(std::uint8_t value);
std::uint8_t dsp_read();

const SbDriver& sb_driver();

}  // namespace sound
