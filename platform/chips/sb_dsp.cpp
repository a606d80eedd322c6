// The Sound Blaster DSP and mixer; see sb_dsp.h.
#include "platform/chips/sb_dsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/chips/dma8237.h"
#include "platform/chips/pic.h"

namespace {
// A command byte, the argument bytes it takes and the first DSP version that knows it.
struct DspCommand {
  std::uint8_t first;
  std::uint8_t last;  // a range of codes with the same shape (the 16's Bxh and Cxh)
  std::uint8_t args;
  std::uint16_t min_version;
};
constexpr std::array<DspCommand, 27> DSP_COMMANDS = {{
    {0x10, 0x10, 1, 0x0100},  // direct 8-bit output
    {0x14, 0x14, 2, 0x0100},  // 8-bit single-cycle DMA output, length - 1
    {0x1C, 0x1C, 0, 0x0200},  // 8-bit auto-initialise output
    {0x40, 0x40, 1, 0x0100},  // time constant
    {0x41, 0x41, 2, 0x0400},  // output rate, high byte first
    {0x42, 0x42, 2, 0x0400},  // input rate (one rate serves both on the 16)
    {0x48, 0x48, 2, 0x0200},  // block length - 1
    {0x90, 0x90, 0, 0x0201},  // 8-bit high-speed auto-initialise output
    {0x91, 0x91, 0, 0x0201},  // 8-bit high-speed single-cycle output
    {0xB0, 0xBF, 3, 0x0400},  // 16-bit DMA: mode, length - 1
    {0xC0, 0xCF, 3, 0x0400},  // 8-bit DMA: mode, length - 1
    {0xD0, 0xD0, 0, 0x0100},  // pause 8-bit DMA
    {0xD1, 0xD1, 0, 0x0100},  // speaker on
    {0xD3, 0xD3, 0, 0x0100},  // speaker off
    {0xD4, 0xD4, 0, 0x0100},  // continue 8-bit DMA
    {0xD5, 0xD5, 0, 0x0400},  // pause 16-bit DMA
    {0xD6, 0xD6, 0, 0x0400},  // continue 16-bit DMA
    {0xD8, 0xD8, 0, 0x0200},  // speaker status
    {0xD9, 0xD9, 0, 0x0400},  // exit 16-bit auto-initialise after this block
    {0xDA, 0xDA, 0, 0x0200},  // exit 8-bit auto-initialise after this block
    {0xE0, 0xE0, 1, 0x0200},  // identification: answers the byte inverted
    {0xE1, 0xE1, 0, 0x0100},  // version, major then minor
    {0xE4, 0xE4, 1, 0x0200},  // write test register
    {0xE8, 0xE8, 0, 0x0200},  // read test register
    {0xF2, 0xF2, 0, 0x0100},  // raise the 8-bit interrupt
    {0xF3, 0xF3, 0, 0x0400},  // raise the 16-bit interrupt
    {0xF8, 0xF8, 0, 0x0100},  // undocumented on most models: answers 0
}};

std::optional<DspCommand> find_command(std::uint8_t code, std::uint16_t version) {
  for (const DspCommand& c : DSP_COMMANDS)
    if (code >= c.first && code <= c.last && version >= c.min_version) return c;
  return std::nullopt;  // the DSP ignores the byte
}

constexpr std::uint8_t SB16_MODE_SIGNED = 0x10;
constexpr std::uint8_t SB16_MODE_STEREO = 0x20;
constexpr std::uint8_t SB16_COMMAND_INPUT = 0x08;
constexpr std::uint8_t SB16_COMMAND_AUTO_INIT = 0x04;
constexpr std::uint8_t STATUS_IDLE_BITS = 0x7F;
constexpr std::uint8_t STATUS_DATA_AVAILABLE = 0x80;

// The 16's configuration registers as its mixer reports them.
constexpr std::uint8_t SB16_IRQ_SELECT = 0x80;
constexpr std::uint8_t SB16_DMA_SELECT = 0x81;
constexpr std::uint8_t SB16_IRQ_STATUS = 0x82;
struct IrqBit {
  std::uint8_t irq;
  std::uint8_t bit;
};
constexpr std::array<IrqBit, 4> SB16_IRQ_BITS = {{{2, 0x01}, {5, 0x02}, {7, 0x04}, {10, 0x08}}};

// Frames are handed to the sink, and the card's event fires, every this many frames (3 ms at
// 44.1 kHz). Each event wakes the real clock; the DMA count and the block interrupts stay exact
// whatever the batch, since both are worked out when they are looked at.
constexpr std::uint32_t BATCH_FRAMES = 128;
// How late a batch may reach the sink when the real clock sleeps: the machine wakes this often
// anyway (the timer, the retraces, the screen's frames), so the card rarely wakes it for
// itself, and what is heard trails the screen by well under a frame.
constexpr VirtualTime SINK_SLACK = 8 * NS_PER_MS;
constexpr std::size_t FETCH_CHUNK_UNITS = 1024;
// The Pro's output low-pass filter, modelled as one pole at this corner frequency.
constexpr double PRO_FILTER_CORNER_HZ = 3200.0;
constexpr std::uint64_t TIME_CONSTANT_CLOCK_HZ = 1'000'000;
}  // namespace

SbDsp::SbDsp(Machine& machine, Pic& pic, Dma8237& dma, const SbCard& card)
    : machine_(machine),
      pic_(pic),
      dma_(dma),
      version_(card.version),
      base_(card.port),
      irq_(card.irq),
      dma8_(card.dma8),
      dma16_(card.dma16) {
  PortReadFunction read = [](void* dsp, std::uint16_t port) {
    auto* self = static_cast<SbDsp*>(dsp);
    return self->read_port(static_cast<std::uint16_t>(port - self->base_));
  };
  PortWriteFunction write = [](void* dsp, std::uint16_t port, std::uint8_t v) {
    auto* self = static_cast<SbDsp*>(dsp);
    self->write_port(static_cast<std::uint16_t>(port - self->base_), v);
  };
  auto map = [&](std::uint16_t offset, bool readable, bool writable) {
    ports_.push_back(machine.map_ports(static_cast<std::uint16_t>(base_ + offset), 1, this,
                                       readable ? read : nullptr, writable ? write : nullptr));
  };
  map(DSP_RESET, false, true);
  map(DSP_READ_DATA, true, false);
  map(DSP_WRITE, true, true);
  map(DSP_READ_STATUS, true, false);
  if (is_sb16()) map(DSP_ACK_16BIT, true, false);
  if (version_ >= 0x0300) {
    map(DSP_MIXER_INDEX, true, true);
    map(DSP_MIXER_DATA, true, true);
  }
  reset_mixer();
  speaker_ = is_sb16();  // the 16's speaker is always on
  dma_.connect(dma8_, [this] { catch_up(); });
  if (is_sb16() && dma16_ != dma8_) dma_.connect(dma16_, [this] { catch_up(); });
  events_ = machine.add_device(this);
}

SbDsp::~SbDsp() {
  dma_.disconnect(dma8_);
  if (is_sb16() && dma16_ != dma8_) dma_.disconnect(dma16_);
}

bool SbDsp::stereo() const {
  if (!transfer_.active) return false;
  if (!transfer_.legacy) return transfer_.stereo;
  return has_pro_mixer() && (mixer_[MIXER_OUTPUT_SELECT] & MIXER_STEREO) != 0;
}

std::uint32_t SbDsp::units_per_frame() const {
  return stereo() ? 2 : 1;
}

std::uint32_t SbDsp::frame_rate() const {
  if (!transfer_.active || transfer_.rate_num == 0) return 0;
  double units = static_cast<double>(transfer_.rate_num) / static_cast<double>(transfer_.rate_den);
  return static_cast<std::uint32_t>(std::lround(units / units_per_frame()));
}

void SbDsp::reset_mixer() {
  mixer_.fill(0);
  mixer_index_ = 0;
  filter_state_[0] = filter_state_[1] = 0;
}

std::uint8_t SbDsp::read_port(std::uint16_t offset) {
  catch_up();
  switch (offset) {
    case DSP_READ_DATA:
      if (!output_.empty()) {
        last_read_ = output_.front();
        output_.pop_front();
      }
      return last_read_;  // an empty queue repeats the last byte read
    case DSP_WRITE:
      return STATUS_IDLE_BITS;  // ready for the next byte
    case DSP_READ_STATUS:
      irq8_pending_ = false;
      return static_cast<std::uint8_t>(STATUS_IDLE_BITS |
                                       (output_.empty() ? 0 : STATUS_DATA_AVAILABLE));
    case DSP_ACK_16BIT:
      irq16_pending_ = false;
      return 0xFF;
    case DSP_MIXER_INDEX:
      return mixer_index_;
    case DSP_MIXER_DATA: {
      if (!is_sb16()) return mixer_[mixer_index_];
      if (mixer_index_ == SB16_IRQ_SELECT) {
        for (const IrqBit& b : SB16_IRQ_BITS)
          if (b.irq == irq_) return b.bit;
        return 0;
      }
      if (mixer_index_ == SB16_DMA_SELECT)
        return static_cast<std::uint8_t>((1u << dma8_) | (1u << dma16_));
      if (mixer_index_ == SB16_IRQ_STATUS)
        return static_cast<std::uint8_t>((irq8_pending_ ? 1 : 0) | (irq16_pending_ ? 2 : 0));
      return mixer_[mixer_index_];
    }
    default:
      return 0xFF;
  }
}

void SbDsp::write_port(std::uint16_t offset, std::uint8_t value) {
  catch_up();
  switch (offset) {
    case DSP_RESET:
      if (value & 1) {
        if (!in_reset_) reset();
        in_reset_ = true;
      } else if (in_reset_) {
        in_reset_ = false;
        answer(DSP_RESET_ANSWER);
      }
      break;
    case DSP_WRITE:
      if (!in_reset_) write_command_byte(value);
      break;
    case DSP_MIXER_INDEX:
      mixer_index_ = value;
      break;
    case DSP_MIXER_DATA:
      if (mixer_index_ == 0x00) {
        reset_mixer();
      } else {
        // A change of the Pro's stereo bit changes how the bytes already fetched pair up.
        if (mixer_index_ == MIXER_OUTPUT_SELECT) flush_sink();
        mixer_[mixer_index_] = value;
        schedule();
      }
      break;
    default:
      break;
  }
}

void SbDsp::reset() {
  stop_transfer();
  output_.clear();
  args_wanted_ = -1;
  args_got_ = 0;
  if (!is_sb16()) speaker_ = false;
  irq8_pending_ = irq16_pending_ = false;
}

void SbDsp::write_command_byte(std::uint8_t value) {
  // In high-speed mode the DSP reads no commands: only a reset ends it.
  if (transfer_.active && transfer_.high_speed) return;
  if (args_wanted_ < 0) {
    std::optional<DspCommand> c = find_command(value, version_);
    if (!c) return;
    command_ = value;
    args_wanted_ = c->args;
    args_got_ = 0;
  } else {
    args_[static_cast<std::size_t>(args_got_++)] = value;
  }
  if (args_got_ < args_wanted_) return;
  args_wanted_ = -1;
  execute(command_);
}

void SbDsp::execute(std::uint8_t command) {
  auto word = [&](int lo) { return static_cast<std::uint32_t>(args_[lo] | (args_[lo + 1] << 8)); };
  if (command >= 0xB0 && command <= 0xCF) {
    start_sb16(command, args_[0], word(1) + 1);
    return;
  }
  switch (command) {
    case 0x14:
      start_legacy(false, false, word(0) + 1);
      break;
    case 0x1C:
      start_legacy(true, false, std::uint32_t{block_length_} + 1);
      break;
    case 0x40:
      time_constant_ = args_[0];
      break;
    case 0x41:
    case 0x42:
      sb16_rate_ = static_cast<std::uint16_t>((args_[0] << 8) | args_[1]);
      break;
    case 0x48:
      block_length_ = static_cast<std::uint16_t>(word(0));
      break;
    case 0x90:
    case 0x91:
      // The 16 takes the high-speed commands but needs no special mode for them.
      start_legacy(command == 0x90, !is_sb16(), std::uint32_t{block_length_} + 1);
      break;
    case 0xD0:
      pause(false, true);
      break;
    case 0xD4:
      pause(false, false);
      break;
    case 0xD5:
      pause(true, true);
      break;
    case 0xD6:
      pause(true, false);
      break;
    case 0xD1:
      flush_sink();
      speaker_ = true;
      break;
    case 0xD3:
      flush_sink();
      speaker_ = is_sb16();  // the 16's speaker cannot be switched off
      break;
    case 0xD8:
      answer(speaker_ ? 0xFF : 0x00);
      break;
    case 0xD9:
    case 0xDA:
      if (transfer_.active && transfer_.auto_init && transfer_.sixteen_bit == (command == 0xD9))
        transfer_.exit_after_block = true;
      break;
    case 0xE0:
      answer(static_cast<std::uint8_t>(~args_[0]));
      break;
    case 0xE1:
      answer(static_cast<std::uint8_t>(version_ >> 8));
      answer(static_cast<std::uint8_t>(version_));
      break;
    case 0xE4:
      test_register_ = args_[0];
      break;
    case 0xE8:
      answer(test_register_);
      break;
    case 0xF2:
      raise_irq(false);
      break;
    case 0xF3:
      raise_irq(true);
      break;
    case 0xF8:
      answer(0);
      break;
    default:
      break;  // 10h: direct output is not heard through the DMA path
  }
}

void SbDsp::start_legacy(bool auto_init, bool high_speed, std::uint32_t units) {
  Transfer t;
  t.auto_init = auto_init;
  t.high_speed = high_speed;
  t.legacy = true;
  t.channel = dma8_;
  t.block_units = units;
  t.rate_num = TIME_CONSTANT_CLOCK_HZ;
  t.rate_den = 256u - time_constant_;
  begin(t);
}

void SbDsp::start_sb16(std::uint8_t command, std::uint8_t mode, std::uint32_t units) {
  if (command & SB16_COMMAND_INPUT) return;  // recording is not modelled
  Transfer t;
  t.auto_init = (command & SB16_COMMAND_AUTO_INIT) != 0;
  t.legacy = false;
  t.sixteen_bit = command < 0xC0;
  t.stereo = (mode & SB16_MODE_STEREO) != 0;
  t.is_signed = (mode & SB16_MODE_SIGNED) != 0;
  t.channel = t.sixteen_bit ? dma16_ : dma8_;
  t.block_units = units;
  t.rate_num = std::uint64_t{sb16_rate_} * (t.stereo ? 2 : 1);
  t.rate_den = 1;
  begin(t);
}

void SbDsp::begin(Transfer t) {
  stop_transfer();
  t.active = true;
  t.anchor_time = machine_.now();
  t.units_left = t.block_units;
  transfer_ = t;
  have_left_ = false;
  filter_side_ = 0;
  schedule();
}

void SbDsp::stop_transfer() {
  flush_sink();
  transfer_.active = false;
  have_left_ = false;
  schedule();
}

void SbDsp::pause(bool sixteen, bool on) {
  if (!transfer_.active) return;
  if (is_sb16() && transfer_.sixteen_bit != sixteen) return;
  if (on == transfer_.paused) return;
  if (on) {
    flush_sink();
    transfer_.paused = true;
  } else {
    transfer_.paused = false;
    transfer_.anchor_time = machine_.now();
    transfer_.anchor_units = transfer_.units_done;
  }
  schedule();
}

void SbDsp::raise_irq(bool sixteen) {
  bool line_high = irq8_pending_ || irq16_pending_;
  (sixteen ? irq16_pending_ : irq8_pending_) = true;
  // The line stays high until the program acknowledges: no new edge meanwhile.
  if (!line_high) pic_.raise(irq_);
}

std::uint64_t SbDsp::units_due(VirtualTime t) const {
  const Transfer& x = transfer_;
  if (t <= x.anchor_time) return x.anchor_units;
  WideUint n = static_cast<WideUint>(t - x.anchor_time) * x.rate_num;
  return x.anchor_units +
         static_cast<std::uint64_t>(n / (static_cast<WideUint>(x.rate_den) * NS_PER_SECOND));
}

VirtualTime SbDsp::time_of_unit(std::uint64_t unit) const {
  const Transfer& x = transfer_;
  WideUint ns = static_cast<WideUint>(unit - x.anchor_units) * x.rate_den * NS_PER_SECOND;
  return x.anchor_time + static_cast<VirtualTime>((ns + x.rate_num - 1) / x.rate_num);
}

VirtualTime SbDsp::next_event() const {
  return next_event_;
}

// The machine asks for the next event at every I/O boundary: it is worked out only when the
// transfer changes.
void SbDsp::schedule() {
  const Transfer& x = transfer_;
  const VirtualTime before = next_event_;
  if (!x.active || x.paused || x.rate_num == 0) {
    next_event_ = latest_event_ = NEVER;
  } else {
    std::uint64_t batch = std::uint64_t{BATCH_FRAMES} * units_per_frame();
    next_event_ = time_of_unit(x.units_done + std::min<std::uint64_t>(batch, x.units_left));
    latest_event_ = batch < x.units_left ? next_event_ + SINK_SLACK : next_event_;
  }
  // Only an earlier event needs telling: the machine looks again at the time it kept anyway.
  if (next_event_ < before) machine_.reschedule();
}

void SbDsp::on_event(VirtualTime) {
  catch_up();
  flush_sink();
}

void SbDsp::catch_up() {
  if (catching_up_) return;
  catching_up_ = true;
  std::uint64_t due = 0;
  while (transfer_.active && !transfer_.paused && transfer_.rate_num != 0 &&
         transfer_.units_done < (due = units_due(machine_.now()))) {
    Transfer& x = transfer_;
    std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>({due - x.units_done, x.units_left, FETCH_CHUNK_UNITS}));
    std::size_t unit_bytes = x.sixteen_bit ? 2 : 1;
    fetch_buffer_.resize(want * unit_bytes);
    std::size_t got = dma_.read_for_device(x.channel, fetch_buffer_, want);
    play_units(fetch_buffer_.data(), got, false);
    // Requests the controller does not grant leave the DSP starved: it plays silence and its
    // block count waits for the data.
    play_units(nullptr, want - got, true);
    x.units_done += want;
    x.units_left -= static_cast<std::uint32_t>(got);
    if (x.units_left > 0) continue;
    ++blocks_completed_;
    raise_irq(x.sixteen_bit);
    if (x.auto_init && !x.exit_after_block)
      x.units_left = x.block_units;
    else
      stop_transfer();
  }
  catching_up_ = false;
  schedule();
  if (pending_frames_.size() >= 2 * BATCH_FRAMES) flush_sink();
}

void SbDsp::play_units(const std::uint8_t* data, std::size_t units, bool starved) {
  const Transfer& x = transfer_;
  std::uint32_t rate = frame_rate();
  if (rate != pending_rate_) {
    flush_sink();
    pending_rate_ = rate;
  }
  // The Pro's output filter, when on, is one pole at a fixed corner for the block's rate.
  const bool filtering =
      has_pro_mixer() && !(mixer_[MIXER_OUTPUT_SELECT] & MIXER_FILTER_OFF) && pending_rate_ > 0;
  const double a =
      filtering ? 1.0 - std::exp(-2.0 * std::numbers::pi * PRO_FILTER_CORNER_HZ / pending_rate_)
                : 0.0;
  const bool two_sides = stereo();
  const bool heard = !starved && speaker_;
  // The frames are written in place (a unit gives at most one frame, a left sample kept
  // from before at most one more), the buffer cut to what was written at the end.
  const std::size_t start = pending_frames_.size();
  pending_frames_.resize(start + 2 * units + 2);
  std::int16_t* out = pending_frames_.data() + start;
  for (std::size_t i = 0; i < units; ++i) {
    std::int16_t s = 0;
    if (heard) {
      if (x.sixteen_bit) {
        auto v = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        s = static_cast<std::int16_t>(x.is_signed ? v : v ^ 0x8000);
      } else {
        std::uint8_t b = data[i];
        s = static_cast<std::int16_t>((x.is_signed ? b : b ^ 0x80) << 8);
      }
    }
    if (filtering) s = filter(s, a, two_sides);
    out = put_sample(out, s, two_sides);
  }
  pending_frames_.resize(static_cast<std::size_t>(out - pending_frames_.data()));
}

std::int16_t SbDsp::filter(std::int16_t sample, double a, bool two_sides) {
  int side = two_sides ? filter_side_ : 0;
  filter_state_[side] += static_cast<std::int32_t>(a * (sample - filter_state_[side]));
  filter_side_ ^= two_sides ? 1 : 0;
  return static_cast<std::int16_t>(filter_state_[side]);
}

std::int16_t* SbDsp::put_sample(std::int16_t* out, std::int16_t value, bool two_sides) {
  if (!two_sides) {
    out[0] = value;
    out[1] = value;
    return out + 2;
  }
  if (!have_left_) {
    left_ = value;
    have_left_ = true;
    return out;
  }
  out[0] = left_;
  out[1] = value;
  have_left_ = false;
  return out + 2;
}

void SbDsp::flush_sink() {
  if (pending_frames_.empty()) return;
  if (AudioSink* sink = machine_.audio_sink(); sink != nullptr && pending_rate_ > 0)
    sink->write(pending_frames_.data(), pending_frames_.size() / 2, pending_rate_);
  pending_frames_.clear();
}
