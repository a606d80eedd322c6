// The Sound Blaster driver; see sb_driver.h.
#include "sound/sb_driver.h"

#include <cmath>
#include <initializer_list>

#include "platform/chips/pic_ports.h"
#include "platform/machine.h"
#include "platform/regs.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
#include "sound/mixer.h"
#include "sound/timer_service.h"

namespace sound {

namespace {
// Brings the card from reset to continuous DMA output, then leaves the mixing to the timer. The
// start-up code derives the format and rate from the DSP version, sizes the buffer from them, and
// hooks the interrupt before the transfer begins. From then on the timer service calls
// sb_poll_dma, which passes the DMA position to the mixer, while the card's interrupt just
// acknowledges or restarts a block. All functions share the one record below, so its port, version
// and format fields must be set before the helpers that read them run.
SbDriver sb;
ExitProc saved_exit_proc = nullptr;

// DSP ports, offsets from the base port.
constexpr std::uint16_t MIXER_INDEX = 0x4;
constexpr std::uint16_t MIXER_DATA = 0x5;
constexpr std::uint16_t RESET = 0x6;
constexpr std::uint16_t READ_DATA = 0xA;
constexpr std::uint16_t WRITE = 0xC;
constexpr std::uint16_t READ_STATUS = 0xE;
constexpr std::uint16_t ACK_16BIT = 0xF;
constexpr std::uint8_t BUSY = 0x80;
constexpr std::uint8_t DATA_AVAILABLE = 0x80;
constexpr std::uint8_t RESET_ANSWER = 0xAA;
constexpr int RESET_DELAY_READS = 100;
constexpr int RESET_POLLS = 100;  // decreased before each poll: 99 polls count

// DSP commands.
constexpr std::uint8_t DSP_SINGLE_CYCLE_8BIT = 0x14;
constexpr std::uint8_t DSP_AUTO_INIT_8BIT = 0x1C;
constexpr std::uint8_t DSP_TIME_CONSTANT = 0x40;
constexpr std::uint8_t DSP_OUTPUT_RATE = 0x41;
constexpr std::uint8_t DSP_BLOCK_LENGTH = 0x48;
constexpr std::uint8_t DSP_HIGH_SPEED_AUTO_INIT = 0x90;
constexpr std::uint8_t DSP_16BIT_AUTO_INIT_FIFO = 0xB6;
constexpr std::uint8_t DSP_8BIT_AUTO_INIT_FIFO = 0xC6;
constexpr std::uint8_t DSP_HALT_8BIT = 0xD0;
constexpr std::uint8_t DSP_SPEAKER_ON = 0xD1;
constexpr std::uint8_t DSP_SPEAKER_OFF = 0xD3;
constexpr std::uint8_t DSP_HALT_16BIT = 0xD5;
constexpr std::uint8_t DSP_VERSION = 0xE1;
// Mode bytes of the 16's B6h/C6h commands.
constexpr std::uint8_t SB16_SIGNED_STEREO = 0x30;
constexpr std::uint8_t SB16_SIGNED_MONO = 0x10;
constexpr std::uint8_t SB16_UNSIGNED_STEREO = 0x20;
constexpr std::uint8_t SB16_UNSIGNED_MONO = 0x00;

// The Pro's output register: bit 5 switches the low-pass filter off, bit 1
// selects stereo.
constexpr std::uint8_t MIXER_OUTPUT = 0x0E;
constexpr std::uint8_t MIXER_FILTER_OFF = 0x20;
constexpr std::uint8_t MIXER_STEREO = 0x02;

constexpr std::uint16_t VERSION_AUTO_INIT = 0x0200;
constexpr std::uint16_t VERSION_PRO = 0x0300;
constexpr std::uint16_t VERSION_SB16 = 0x0400;
// 256 - 210 = 46 microseconds a byte, about 21739 bytes a second.
constexpr std::uint8_t LARGEST_TIME_CONSTANT_OLD = 210;  // versions up to 2.00
// 256 - 233 = 23 microseconds a byte, about 43478 bytes a second, which stereo splits between two
// sides.
constexpr std::uint8_t LARGEST_TIME_CONSTANT = 233;
constexpr double TIME_CONSTANT_CLOCK = 1'000'000.0;
constexpr std::uint16_t HIGH_SPEED_ABOVE = 21379;  // output rates above need high-speed mode
// Sets how much the card plays between interrupts. It is independent of the DMA buffer's length,
// because the mixer follows the DMA position and not the interrupt.
constexpr std::uint16_t BLOCK_COUNT = 0xFFF0;
constexpr std::uint16_t BUFFERS_PER_SECOND = 25;

std::uint16_t port(std::uint16_t offset) {
  return static_cast<std::uint16_t>(sb.base_port + offset);
}
// Digit 2 gives port 220h.
std::uint16_t base_of(std::uint16_t digit) {
  return static_cast<std::uint16_t>(0x200 + 0x10 * digit);
}
std::uint8_t lo(std::uint16_t v) {
  return static_cast<std::uint8_t>(v);
}
std::uint8_t hi(std::uint16_t v) {
  return static_cast<std::uint8_t>(v >> 8);
}
bool is_pro() {
  return sb.version >= VERSION_PRO && sb.version < VERSION_SB16;
}

// The integer closest to x, halves away from zero.
long nearest(double x) {
  return std::lround(x);
}

void dsp_write_all(std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) dsp_write(b);
}

// Read-modify-write of the Pro's output register.
void update_output_register(std::uint8_t set, std::uint8_t clear) {
  Machine& m = machine();
  m.out8(port(MIXER_INDEX), MIXER_OUTPUT);
  std::uint8_t old = m.in8(port(MIXER_DATA));
  m.out8(port(MIXER_DATA), static_cast<std::uint8_t>((old | set) & ~clear));
}

// The time constant and the real rate for a requested byte rate r on DSPs
// before the 16.
void choose_time_constant(std::uint32_t requested) {
  // Works in bytes a second, so stereo doubles the request and the result is halved again at the
  // end. It needs sb.version and sb.stereo to be set already.
  std::uint8_t largest =
      sb.version <= VERSION_AUTO_INIT ? LARGEST_TIME_CONSTANT_OLD : LARGEST_TIME_CONSTANT;
  double r = static_cast<double>(requested) * (sb.stereo ? 2 : 1);
  if (r < 1) r = 1;
  auto tc = static_cast<std::uint8_t>(256 - nearest(TIME_CONSTANT_CLOCK / r));
  if (tc > largest) tc = largest;
  long rate = nearest(TIME_CONSTANT_CLOCK / (256 - tc));
  // Rounding the divisor down makes the card faster than asked, so one step back keeps the real
  // rate at or below the request. For 22050 Hz mono on a version above 2.00, the divisor 45 would
  // give 22222, and 46 gives 21739.
  if (rate > r) {
    --tc;
    rate = nearest(TIME_CONSTANT_CLOCK / (256 - tc));
  }
  sb.time_constant = tc;
  auto bytes_per_second = static_cast<std::uint16_t>(rate);
  // The rate the card really reaches is stored, not the requested one; the buffer size and the
  // mixer are based on it.
  sb.output_rate = sb.stereo ? static_cast<std::uint16_t>(bytes_per_second >> 1) : bytes_per_second;
}

void start_output() {
  std::uint8_t count_lo = lo(sb.block_count);
  std::uint8_t count_hi = hi(sb.block_count);
  if (sb.sb16) {
    std::uint8_t command = sb.sixteen_bit ? DSP_16BIT_AUTO_INIT_FIFO : DSP_8BIT_AUTO_INIT_FIFO;
    std::uint8_t mode = sb.sixteen_bit ? (sb.stereo ? SB16_SIGNED_STEREO : SB16_SIGNED_MONO)
                                       : (sb.stereo ? SB16_UNSIGNED_STEREO : SB16_UNSIGNED_MONO);
    // The rate goes out high byte first, but the block count low byte first.
    dsp_write_all({DSP_OUTPUT_RATE, hi(sb.output_rate), lo(sb.output_rate), command, mode, count_lo,
                   count_hi});
    return;
  }
  dsp_write_all({DSP_SPEAKER_ON, DSP_TIME_CONSTANT, sb.time_constant});
  // These DSPs cannot repeat a block by themselves, so sb_irq_handler_restarting must issue this
  // command again after each one.
  if (sb.version < VERSION_AUTO_INIT) {
    dsp_write_all({DSP_SINGLE_CYCLE_8BIT, count_lo, count_hi});
    return;
  }
  // Version 2.00 has no high-speed mode; the Pro needs it for stereo.
  bool high_speed = sb.version > VERSION_AUTO_INIT &&
                    ((sb.version >= VERSION_PRO && sb.stereo) || sb.output_rate > HIGH_SPEED_ABOVE);
  // A Pro in stereo takes the high-speed command at any rate; in mono 21739 Hz is enough, being
  // above 21379.
  dsp_write_all({DSP_BLOCK_LENGTH, count_lo, count_hi,
                 high_speed ? DSP_HIGH_SPEED_AUTO_INIT : DSP_AUTO_INIT_8BIT});
}

void acknowledge() {
  Machine& m = machine();
  m.in8(sb.ack_port);
  if (sb.irq > 7) m.out8(PIC2_COMMAND, PIC_EOI);
  m.out8(PIC1_COMMAND, PIC_EOI);
}

// Masks the card's IRQ, changes its vector, and leaves the line unmasked.
void swap_vector(bool install) {
  Machine& m = machine();
  bool saved_if = m.interrupt_flag();
  m.cli();
  std::uint16_t mask_port = static_cast<std::uint16_t>(sb.pic_port + 1);
  m.out8(mask_port, static_cast<std::uint8_t>(sb.saved_mask | sb.irq_bit));
  if (install) {
    sb.saved_vector = dos_get_vector(sb.vector);
    dos_set_vector(sb.vector,
                   m.install_native(sb.auto_init ? sb_irq_handler : sb_irq_handler_restarting));
  } else {
    dos_set_vector(sb.vector, sb.saved_vector);
  }
  m.out8(mask_port, static_cast<std::uint8_t>(sb.saved_mask & ~sb.irq_bit));
  if (saved_if) m.sti();
}

void fill_device_record() {
  sound_device_record.port = sb.base_port;
  sound_device_record.irq = sb.irq;
  sound_device_record.dma = sb.dma;
  // The 16 is tested first because its version also satisfies the Pro's test.
  sound_device_record.name = sb.sb16                     ? "Sound Blaster 16"
                             : sb.version >= VERSION_PRO ? "Sound Blaster Pro"
                                                         : "Sound Blaster";
  sound_device = &sound_device_record;
}
}  // namespace

void sb_driver_init() {
  sb = SbDriver{};
  saved_exit_proc = nullptr;
}

// Takes the port digit and computes its own addresses, so it does not depend on the driver record.
std::uint16_t dsp_reset(std::uint16_t port_digit) {
  Machine& m = machine();
  std::uint16_t base = base_of(port_digit);
  auto reset_port = static_cast<std::uint16_t>(base + RESET);
  m.out8(reset_port, 1);
  // The values read are ignored; the reads only hold the reset line high for a while, and the
  // second loop gives the DSP time after its release.
  for (int i = 0; i < RESET_DELAY_READS; ++i) m.in8(reset_port);
  m.out8(reset_port, 0);
  for (int i = 0; i < RESET_DELAY_READS; ++i) m.in8(reset_port);
  for (int counter = RESET_POLLS; --counter > 0;) {
    // Some other byte is consumed and polling goes on until the count runs out.
    if ((m.in8(static_cast<std::uint16_t>(base + READ_STATUS)) & DATA_AVAILABLE) &&
        m.in8(static_cast<std::uint16_t>(base + READ_DATA)) == RESET_ANSWER)
      return 1;
  }
  return 0;
}

// Both waits have no time limit; the DSP's status changes only as the card
// acts, so a wait that sees no change lets virtual time move on to the card's
// next event.
void dsp_write(std::uint8_t value) {
  Machine& m = machine();
  while (m.in8(port(WRITE)) & BUSY) m.idle_poll(NEVER);
  m.out8(port(WRITE), value);
}

std::uint8_t dsp_read() {
  Machine& m = machine();
  while (!(m.in8(port(READ_STATUS)) & DATA_AVAILABLE)) m.idle_poll(NEVER);
  return m.in8(port(READ_DATA));
}

void sb_init(std::uint16_t port_digit, std::uint16_t irq, std::uint16_t dma, std::uint32_t rate,
             std::uint16_t want_stereo, std::uint16_t reverse_stereo, std::uint16_t want_16bit) {
  Machine& m = machine();
  sb = SbDriver{};
  sb.port_digit = port_digit;
  sb.base_port = base_of(port_digit);
  sb.irq = irq;
  sb.dma = dma;
  sb.vector = static_cast<std::uint8_t>(irq < 8 ? 0x08 + irq : 0x70 + (irq - 8));
  sb.pic_port = irq < 8 ? PIC1_COMMAND : PIC2_COMMAND;
  sb.saved_mask = m.in8(static_cast<std::uint16_t>(sb.pic_port + 1));
  sb.irq_bit = static_cast<std::uint8_t>(1u << (irq % 8));

  if (dsp_reset(port_digit) == 0) {
    Regs r;
    r.ax = 0x0003;
    m.int86(0x10, r);
    writeln_stdout("Unable to reset DSP.");
    halt(0);
  }

  dsp_write(DSP_VERSION);
  std::uint8_t major = dsp_read();
  std::uint8_t minor = dsp_read();
  sb.version = static_cast<std::uint16_t>((major << 8) | minor);
  sb.auto_init = sb.version >= VERSION_AUTO_INIT;
  sb.stereo = sb.version >= VERSION_PRO && want_stereo == 1;
  sb.reverse_stereo = reverse_stereo == 1 && sb.stereo ? 1 : 0;
  sb.sb16 = sb.version >= VERSION_SB16;
  sb.sixteen_bit = sb.sb16 && want_16bit == 1;
  sb.ack_port = port(sb.sixteen_bit ? ACK_16BIT : READ_STATUS);

  if (sb.sb16)
    sb.output_rate = static_cast<std::uint16_t>(rate);  // no limit applied
  else
    choose_time_constant(rate);

  // One twenty-fifth of a second of output, rounded up past a 16-byte margin.
  auto length = static_cast<std::uint32_t>(nearest(sb.output_rate / double{BUFFERS_PER_SECOND}));
  if (sb.sixteen_bit) length *= 2;
  if (sb.stereo) length *= 2;
  length = (length + 16) & ~std::uint32_t{15};
  dma_alloc_buffer(static_cast<std::uint16_t>(length), sb.buffer);

  // sb_init gives no status: a step that cannot get memory ends the program itself, so what
  // the steps below answer is not looked at.
  sb.mode = static_cast<std::uint16_t>((sb.sixteen_bit ? MODE_16BIT : MODE_8BIT) |
                                       (sb.stereo ? MODE_STEREO : MODE_MONO));
  (void)mixer::mixer_init(sb.output_rate, sb.mode, sb.buffer.block, sb.buffer.length);
  (void)mixer::mixer_set_reverse_stereo(sb.reverse_stereo);

  if (is_pro()) {
    update_output_register(MIXER_FILTER_OFF, MIXER_STEREO);
    if (sb.stereo) update_output_register(MIXER_FILTER_OFF | MIXER_STEREO, 0);
  }

  dma_program(sb.buffer, sb.dma, 1);
  sb.block_count = BLOCK_COUNT;
  swap_vector(true);
  start_output();

  saved_exit_proc = exit_proc;
  exit_proc = sb_shutdown;

  (void)timer_init();
  (void)ems_detect(ems_present);
  sb.ems_found = ems_present;
  (void)timer_start_music(sb_poll_dma, mixer::mixer_poll);
  fill_device_record();
}

void sb_shutdown() {
  exit_proc = saved_exit_proc;
  // Every step runs whatever the previous ones answered: the timer, the vectors, the card and
  // its DMA channel must all be put back before the program ends.
  (void)timer_stop_music();
  (void)timer_restore();
  (void)mixer::mixer_free();
  swap_vector(false);
  dsp_reset(sb.port_digit);
  dsp_reset(sb.port_digit);
  if (sb.sb16) {
    dsp_write(DSP_HALT_16BIT);
  } else {
    dsp_write(DSP_HALT_8BIT);
    dsp_write(DSP_SPEAKER_OFF);
  }
  dma_mask_channel(sb.dma);
  dsp_reset(sb.port_digit);
  (void)dma_free_buffer(sb.buffer);
  if (sb.ems_found != 0) (void)ems_free_all();
  if (is_pro()) update_output_register(MIXER_FILTER_OFF, MIXER_STEREO);
}

// Natively the handlers keep no registers of the interrupted code, so there is
// nothing to save; they touch only the card and the interrupt controllers.
void sb_irq_handler(Regs&) {
  acknowledge();
}

void sb_irq_handler_restarting(Regs&) {
  // The next block is requested before the interrupt is acknowledged.
  dsp_write_all({DSP_SINGLE_CYCLE_8BIT, lo(sb.block_count), hi(sb.block_count)});
  acknowledge();
}

Status sb_poll_dma() {
  std::uint16_t position = 0;
  (void)dma_get_position(sb.buffer, position);
  (void)mixer::mixer_set_play_position(position);
  return 0;
}

const SbDriver& sb_driver() {
  return sb;
}

}  // namespace sound
