// An output without a card, for rendering and tests: it plays a circular buffer as a Sound
// Blaster would (the play position advances by the frames the card consumed between two
// timer events, 11 931 PIT counts apart), runs the mixer behind it as the timer service
// does, calls the player's tick whenever the mixer reports one, and collects what it plays.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/far_ptr.h"
#include "sound/status.h"

namespace sound {

class OfflineOutput {
 public:
  // Starts the mixer at `rate` Hz in `mode` (MODE_MONO or MODE_STEREO with MODE_8BIT or
  // MODE_16BIT) on a buffer of `buffer_bytes` (0: a 25th of a second, sized as the Sound
  // Blaster driver sizes its DMA buffer), detects EMS and makes the device the active one.
  // Needs the current machine; must be destroyed before it.
  OfflineOutput(std::uint16_t rate, std::uint16_t mode, std::uint16_t buffer_bytes = 0);
  ~OfflineOutput();
  OfflineOutput(const OfflineOutput&) = delete;
  OfflineOutput& operator=(const OfflineOutput&) = delete;

  // Called after every piece that completes a tick; a non-zero status stops all mixing for
  // good (the card then keeps repeating its buffer), as in the timer service.
  void set_tick_callback(std::function<Status()> tick) { tick_ = std::move(tick); }

  // The next `frames` frames the card plays, in the output mode's own bytes. The buffer's
  // first round (silence from before the mixer ran) is left out, so the first frame returned
  // is the first frame mixed. The span stays valid until the next render.
  std::span<const std::uint8_t> render(std::uint32_t frames);
  // The same frames appended to `out`, as the card plays them: no copy on the way.
  void render_append(std::uint32_t frames, std::vector<std::uint8_t>& out);

  std::uint16_t rate() const { return rate_; }
  std::uint16_t mode() const { return mode_; }
  std::uint16_t frame_bytes() const { return frame_bytes_; }
  std::uint16_t buffer_bytes() const { return length_; }
  std::uint64_t ticks() const { return ticks_; }
  Status error() const { return error_; }  // first failing status of a pass

 private:
  void timer_event();
  void card_plays(std::uint32_t bytes);

  std::uint16_t rate_;
  std::uint16_t mode_;
  std::uint16_t frame_bytes_;
  std::uint16_t length_ = 0;
  FarPtr buffer_;
  std::uint16_t play_ = 0;
  std::uint64_t events_ = 0;
  std::uint64_t frames_played_ = 0;
  std::uint32_t latency_left_ = 0;
  std::uint64_t ticks_ = 0;
  Status error_ = 0;
  std::function<Status()> tick_;
  std::vector<std::uint8_t> played_;    // played past what was last asked for, kept for the next
  std::vector<std::uint8_t> rendered_;  // what render returned last
  std::vector<std::uint8_t>* sink_ = &played_;  // where the card's bytes go as it plays them
};

// Any output mode's bytes as signed 16-bit stereo frames (left, right), as a card's DAC
// would hear them: 8-bit samples are unsigned around 80h, mono goes to both sides.
std::vector<std::int16_t> decode_stereo16(std::span<const std::uint8_t> bytes, std::uint16_t mode);

}  // namespace sound
