// The Sound Blaster family's DSP on its ports (reset 2x6h, read data 2xAh, write command and
// status 2xCh, read status and 8-bit acknowledge 2xEh, 16-bit acknowledge 2xFh on the 16),
// with the Pro's and the 16's mixer at 2x4h/2x5h. The DSP answers with the version of the
// model it stands for and takes only the commands that version knows. It plays by pulling
// bytes or words from its DMA channel through the 8237 at its sample rate in virtual time,
// raises its IRQ at the end of every block and hands what it plays, as signed 16-bit
// stereo frames, to the machine's audio sink.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/machine.h"

class Dma8237;
class Pic;

// The card models, one row each: the name that chooses it (its DSP version as people write
// it), the version its DSP answers (major x 256 + minor, as command E1h reports it), which
// alone decides the commands it takes, its mixer and its 16-bit channel, and the BLASTER line
// its installer writes for the settings it leaves the factory with. Only the 16 has a 16-bit
// DMA channel (H), so only its line names one. A new model is a new row.
struct SbModel {
  std::string_view name;
  std::uint16_t version;
  std::string_view blaster;
};
inline constexpr auto SB_MODELS = std::to_array<SbModel>({
    {"1.05", 0x0105, "A220 I7 D1 T1"},
    {"2.00", 0x0200, "A220 I7 D1 T3"},
    {"2.01", 0x0201, "A220 I5 D1 T3"},
    {"3.02", 0x0302, "A220 I5 D1 T4"},
    {"4.05", 0x0405, "A220 I5 D1 H5 T6"},
});

// The model of that name, or null.
constexpr const SbModel* find_sb_model(std::string_view name) {
  for (const SbModel& model : SB_MODELS)
    if (model.name == name) return &model;
  return nullptr;
}
// A PC's card unless it is told otherwise: the 16.
inline constexpr const SbModel& DEFAULT_SB_MODEL = *find_sb_model("4.05");

// The card a PC is built with: its model and how it is jumpered.
struct SbCard {
  std::uint16_t version = DEFAULT_SB_MODEL.version;
  std::uint16_t port = 0x220;
  std::uint8_t irq = 5;
  std::uint8_t dma8 = 1;
  std::uint8_t dma16 = 5;
};

// DSP port offsets from the base port.
constexpr std::uint16_t DSP_MIXER_INDEX = 0x4;
constexpr std::uint16_t DSP_MIXER_DATA = 0x5;
constexpr std::uint16_t DSP_RESET = 0x6;
constexpr std::uint16_t DSP_READ_DATA = 0xA;
constexpr std::uint16_t DSP_WRITE = 0xC;
constexpr std::uint16_t DSP_READ_STATUS = 0xE;
constexpr std::uint16_t DSP_ACK_16BIT = 0xF;

constexpr std::uint8_t DSP_RESET_ANSWER = 0xAA;
// Pro mixer register 0Eh: bit 1 stereo, bit 5 output filter off.
constexpr std::uint8_t MIXER_OUTPUT_SELECT = 0x0E;
constexpr std::uint8_t MIXER_STEREO = 0x02;
constexpr std::uint8_t MIXER_FILTER_OFF = 0x20;

class SbDsp : public Device {
 public:
  SbDsp(Machine& machine, Pic& pic, Dma8237& dma, const SbCard& card);
  ~SbDsp() override;
  SbDsp(const SbDsp&) = delete;
  SbDsp& operator=(const SbDsp&) = delete;

  VirtualTime next_event() const override;
  // A batch's frames may reach the sink a little late; a block's end and its interrupt not.
  VirtualTime latest_event() const override { return latest_event_; }
  bool announces_reschedules() const override { return true; }
  void on_event(VirtualTime when) override;

  // State as the card holds it, for tests and front-ends.
  std::uint16_t version() const { return version_; }
  bool speaker_on() const { return speaker_; }
  bool playing() const { return transfer_.active && !transfer_.paused; }
  bool high_speed() const { return transfer_.active && transfer_.high_speed; }
  bool stereo() const;
  bool sixteen_bit() const { return transfer_.active && transfer_.sixteen_bit; }
  bool auto_init() const { return transfer_.active && transfer_.auto_init; }
  std::uint32_t block_units() const { return transfer_.block_units; }
  std::uint8_t time_constant() const { return time_constant_; }
  // Frames per second of what is played now (rounded), 0 when not playing.
  std::uint32_t frame_rate() const;
  std::uint8_t mixer_register(std::uint8_t index) const { return mixer_[index]; }
  std::uint64_t blocks_completed() const { return blocks_completed_; }

 private:
  struct Transfer {
    bool active = false;
    bool paused = false;
    bool auto_init = false;
    bool high_speed = false;  // 2.01-3.xx: commands are not read until reset
    bool exit_after_block = false;
    bool legacy = true;             // 1xh/9xh commands: 8-bit unsigned, stereo from the Pro mixer
    bool sixteen_bit = false;       // SB16 Bxh commands
    bool stereo = false;            // SB16 Bxh/Cxh mode bit 5
    bool is_signed = false;         // SB16 mode bit 4
    int channel = 0;                // DMA channel
    std::uint32_t block_units = 0;  // bytes or words per block
    std::uint32_t units_left = 0;   // in the current block
    // The unit clock: units per second = rate_num / rate_den, counted from the anchor.
    std::uint64_t rate_num = 0;
    std::uint64_t rate_den = 1;
    VirtualTime anchor_time = 0;
    std::uint64_t anchor_units = 0;
    std::uint64_t units_done = 0;  // units the clock has reached (fetched or starved)
  };

  bool is_sb16() const { return version_ >= 0x0400; }
  bool has_pro_mixer() const { return version_ >= 0x0300 && version_ < 0x0400; }
  std::uint8_t read_port(std::uint16_t offset);
  void write_port(std::uint16_t offset, std::uint8_t value);
  void write_command_byte(std::uint8_t value);
  void execute(std::uint8_t command);
  void reset();
  void reset_mixer();
  void answer(std::uint8_t value) { output_.push_back(value); }

  void start_legacy(bool auto_init, bool high_speed, std::uint32_t units);
  void start_sb16(std::uint8_t command, std::uint8_t mode, std::uint32_t units);
  void begin(Transfer t);
  void stop_transfer();
  void pause(bool sixteen, bool pause);
  void raise_irq(bool sixteen);

  // Brings the transfer up to now: fetches what the unit clock has reached, ends blocks.
  void catch_up();
  void schedule();
  std::uint64_t units_due(VirtualTime t) const;
  VirtualTime time_of_unit(std::uint64_t unit) const;
  std::uint32_t units_per_frame() const;
  void play_units(const std::uint8_t* data, std::size_t units, bool starved);
  std::int16_t filter(std::int16_t sample, double a, bool two_sides);
  // Stores one sample as the output hears it (a mono one on both sides, a stereo one paired
  // with the left one before it) at `out`; returns where the next frame goes.
  std::int16_t* put_sample(std::int16_t* out, std::int16_t value, bool two_sides);
  void flush_sink();

  Machine& machine_;
  Pic& pic_;
  Dma8237& dma_;
  std::uint16_t version_;
  std::uint16_t base_;
  std::uint8_t irq_;
  std::uint8_t dma8_;
  std::uint8_t dma16_;

  bool in_reset_ = false;
  std::deque<std::uint8_t> output_;  // bytes waiting at the read data port
  std::uint8_t last_read_ = 0xFF;
  std::uint8_t command_ = 0;
  std::array<std::uint8_t, 3> args_{};
  int args_wanted_ = -1;  // -1: waiting for a command byte
  int args_got_ = 0;
  std::uint8_t time_constant_ = 0;
  std::uint16_t sb16_rate_ = 0;
  std::uint16_t block_length_ = 0;  // command 48h: units per block minus 1
  std::uint8_t test_register_ = 0;
  bool speaker_ = false;
  bool irq8_pending_ = false;
  bool irq16_pending_ = false;
  std::uint64_t blocks_completed_ = 0;

  std::array<std::uint8_t, 256> mixer_{};
  std::uint8_t mixer_index_ = 0;

  Transfer transfer_;
  VirtualTime next_event_ = NEVER;
  VirtualTime latest_event_ = NEVER;
  bool catching_up_ = false;
  std::vector<std::uint8_t> fetch_buffer_;
  std::vector<std::int16_t> pending_frames_;  // interleaved left, right
  std::uint32_t pending_rate_ = 0;
  bool have_left_ = false;  // a stereo frame's left sample is waiting for its right
  std::int16_t left_ = 0;
  std::int32_t filter_state_[2] = {0, 0};
  int filter_side_ = 0;
  std::vector<PortRegistration> ports_;
  DeviceRegistration events_;
};
