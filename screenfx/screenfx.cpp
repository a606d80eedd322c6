// Retrace waits, DAC access and palette fades; see screenfx.h.
#include "screenfx/screenfx.h"

#include "platform/machine.h"

namespace screenfx {

// Fades work on the DAC itself: each step reads a colour back, moves it by one and writes it
// again, paced by retrace waits. This array is the shared state: save_palette fills it, and
// restore_palette and fade_in aim at it, so save before fading out. While it is all zero, fade_in
// raises nothing.
SavedPalette saved_palette{};

namespace {
constexpr std::uint16_t INPUT_STATUS_PORT = 0x3DA;
constexpr std::uint16_t DAC_READ_INDEX_PORT = 0x3C7;
constexpr std::uint16_t DAC_WRITE_INDEX_PORT = 0x3C8;
constexpr std::uint16_t DAC_DATA_PORT = 0x3C9;
constexpr std::uint8_t VERTICAL_RETRACE = 0x08;

void wait_retraces(int count) {
  for (int i = 0; i < count; ++i) wait_retrace();
}
}  // namespace

void screenfx_init() {
  saved_palette.fill(0);
}

void wait_retrace() {
  Machine& m = machine();
  // A retrace already under way is let pass: the wait ends at the start of a new one.
  while (m.in8(INPUT_STATUS_PORT) & VERTICAL_RETRACE) {
  }
  // Without the loop above, back-to-back calls could count the same retrace twice and a fade would
  // run too fast.
  while (!(m.in8(INPUT_STATUS_PORT) & VERTICAL_RETRACE)) {
  }
}

void get_dac(std::uint8_t index, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
  Machine& m = machine();
  // The index is written once; the DAC then hands out red, green and blue in that order.
  m.out8(DAC_READ_INDEX_PORT, index);
  red = m.in8(DAC_DATA_PORT);
  green = m.in8(DAC_DATA_PORT);
  blue = m.in8(DAC_DATA_PORT);
}

void set_dac(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  Machine& m = machine();
  m.out8(DAC_WRITE_INDEX_PORT, index);
  m.out8(DAC_DATA_PORT, red);
  m.out8(DAC_DATA_PORT, green);
  m.out8(DAC_DATA_PORT, blue);
}

void save_palette() {
  for (int i = 0; i < PALETTE_COLOURS; ++i)
    get_dac(static_cast<std::uint8_t>(i), saved_palette[3 * i], saved_palette[3 * i + 1],
            saved_palette[3 * i + 2]);
}

void restore_palette() {
  for (int i = 0; i < PALETTE_COLOURS; ++i)
    set_dac(static_cast<std::uint8_t>(i), saved_palette[3 * i], saved_palette[3 * i + 1],
            saved_palette[3 * i + 2]);
}

void fade_out(std::uint8_t extra, std::uint8_t first) {
  for (int step = 0; step < FADE_STEPS; ++step) {
    wait_retraces(extra + 1);
    for (int i = first; i < PALETTE_COLOURS; ++i) {
      std::uint8_t rgb[3];
      get_dac(static_cast<std::uint8_t>(i), rgb[0], rgb[1], rgb[2]);
      // Stopping at 0 keeps the byte from wrapping to 255. From (40, 10, 0), green is out after
      // step 10 and red after step 40.
      for (std::uint8_t& c : rgb)
        if (c > 0) --c;
      set_dac(static_cast<std::uint8_t>(i), rgb[0], rgb[1], rgb[2]);
    }
  }
}

void fade_in(std::uint8_t extra) {
  for (int step = 0; step < FADE_STEPS; ++step) {
    wait_retraces(extra + 1);
    for (int i = 0; i < PALETTE_COLOURS; ++i) {
      std::uint8_t rgb[3];
      get_dac(static_cast<std::uint8_t>(i), rgb[0], rgb[1], rgb[2]);
      // Saved 40 and 10, starting from black: both rise together to 10, then only the first goes
      // on, until step 40.
      for (int c = 0; c < 3; ++c)
        if (rgb[c] < saved_palette[3 * i + c]) ++rgb[c];
      set_dac(static_cast<std::uint8_t>(i), rgb[0], rgb[1], rgb[2]);
    }
  }
}

void set_text_mode() {
  Regs r;
  // AH = 00h is the mode set service, AL = 03h the mode.
  r.ax = 0x0003;
  machine().int86(0x10, r);
}

}  // namespace screenfx
