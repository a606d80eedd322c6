// Turns the VGA's state into the picture a monitor shows: 80x25 text as 720x400 with 9x16
// character cells (attributes through the attribute palette and the DAC, blink, the hardware
// cursor), or mode 13h as 320x200 doubled to 640x400. The window and --dump-screen both use
// this one renderer, so a dumped PNG is exactly what the window shows at that moment.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/chips/vga.h"
#include "platform/clock.h"

class Pc;
class Vga;

constexpr int TEXT_CELLS = TEXT_COLUMNS * TEXT_ROWS;
constexpr int CELL_WIDTH = 9;  // eight glyph dots and the ninth, gap or line-drawing repeat
constexpr int CELL_HEIGHT = 16;
constexpr int TEXT_IMAGE_WIDTH = TEXT_COLUMNS * CELL_WIDTH;  // 720
constexpr int TEXT_IMAGE_HEIGHT = TEXT_ROWS * CELL_HEIGHT;   // 400
constexpr int GRAPHICS_WIDTH = 320;
constexpr int GRAPHICS_HEIGHT = 200;
constexpr int GRAPHICS_IMAGE_WIDTH = 2 * GRAPHICS_WIDTH;  // each mode-13h pixel as 2x2
constexpr int GRAPHICS_IMAGE_HEIGHT = 2 * GRAPHICS_HEIGHT;
constexpr std::uint8_t MODE_TEXT = 0x03;
constexpr std::uint8_t MODE_GRAPHICS = 0x13;
// The VGA divides the frame rate: the cursor toggles every 8 frames (a 16-frame period),
// blinking characters every 16 (a 32-frame period).
constexpr std::uint64_t CURSOR_BLINK_PERIOD = 16;
constexpr std::uint64_t CHARACTER_BLINK_PERIOD = 32;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Everything a render reads, so tests can build it without a machine.
struct VgaView {
  std::uint8_t mode = MODE_TEXT;
  std::array<std::uint8_t, 768> dac{};  // 6-bit components
  std::array<std::uint8_t, 16> attribute_palette{};
  bool blink_enabled = true;
  bool cursor_visible = false;
  std::uint8_t cursor_start = 0, cursor_end = 0;
  std::uint16_t cursor_offset = 0;
  int pointer_cell = -1;  // the mouse driver's text pointer (attribute XOR 77h), -1 hidden
  const std::uint8_t* text = nullptr;      // 4000 bytes: character, attribute
  const std::uint8_t* graphics = nullptr;  // 64000 bytes, one DAC index per pixel
};

// The VGA's state and the mouse driver's pointer, as the screen shows them now.
VgaView vga_view(Pc& pc);

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes per pixel
  Rgb at(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// A DAC entry in 8-bit components: (v << 2) | (v >> 4), so 3Fh becomes FFh.
Rgb dac_colour(const VgaView& view, std::uint8_t index);

// One text cell as shown in a given frame: its character (0 when blinked off), colours.
struct CellLook {
  std::uint8_t character = 0;
  Rgb foreground, background;
  bool operator==(const CellLook&) const = default;
};
CellLook cell_look(const VgaView& view, int cell, std::uint64_t frame);
bool cursor_shown(const VgaView& view, std::uint64_t frame);
// Whether the picture changes with the frame number alone (blinking cells or a cursor), so a
// front-end knows it must redraw at the blink moments.
bool picture_blinks(const VgaView& view);

// What changed in the picture since the last update: a band of rows of the index picture,
// and whether a colour on the screen did (which repaints every row, but redraws no glyph;
// DAC entries the picture does not show are not looked at).
struct PictureChange {
  int first_row = 0, last_row = -1;  // rows of the index picture; empty when last < first
  bool colours = false;
  bool size = false;  // a new mode or the first picture: everything
  bool any() const { return size || colours || last_row >= first_row; }
};

// Renders in two steps: the picture as DAC indices (glyphs, attributes, cursor, blink, the
// mouse pointer), redone only when one of those changes, then the DAC's colours over it. A
// palette fade, which changes nothing but the DAC, then costs one table lookup a pixel.
class VgaRenderer {
 public:
  const Image& render(const VgaView& view, std::uint64_t frame);
  // The same picture as 32-bit 0x00RRGGBB words, `pitch` words a row, width() x height().
  void render_xrgb(const VgaView& view, std::uint64_t frame, std::uint32_t* pixels,
                   std::size_t pitch);
  // Brings the index picture and the colours up to date and says what changed; a
  // front-end that keeps its own output then repaints only that.
  PictureChange update(const VgaView& view, std::uint64_t frame);
  const std::uint8_t* index_row(int y) const {
    return &indices_[static_cast<std::size_t>(y) * width_];
  }
  const std::array<Rgb, 256>& colours() const { return colours_; }
  // Whether row y of the index picture equals row y - 1.
  bool same_as_row_above(int y) const { return y > 0 && same_as_above_[y] != 0; }
  // The DAC entries row y of the index picture shows, a bit each: a painter that keeps its
  // pixels repaints on a colour change only the rows that show a changed entry.
  using EntrySet = std::array<std::uint64_t, 4>;
  const EntrySet& row_entries(int y) const { return row_entries_[static_cast<std::size_t>(y)]; }
  // Whether the last picture's cells show nothing but black (a blinking cursor on a cleared
  // screen is nothing to look at).
  bool all_black() const;
  // The size the picture has in this mode (known before drawing it).
  static int width_for(const VgaView& view) {
    return view.mode == MODE_GRAPHICS ? GRAPHICS_IMAGE_WIDTH : TEXT_IMAGE_WIDTH;
  }
  static int height_for(const VgaView& view) {
    return view.mode == MODE_GRAPHICS ? GRAPHICS_IMAGE_HEIGHT : TEXT_IMAGE_HEIGHT;
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void prepare(const VgaView& view, std::uint64_t frame);
  bool same_picture(const VgaView& view, std::uint64_t frame) const;
  bool same_text_state(const VgaView& view, std::uint64_t frame) const;
  void draw_indices(const VgaView& view, std::uint64_t frame);
  void draw_text_row(const VgaView& view, std::uint64_t frame, int text_row);
  void note_entries(const VgaView& view, std::uint64_t frame);
  void note_rows(int first, int last);

  // What the index picture was drawn from.
  bool valid_ = false;
  std::uint8_t mode_ = 0;
  std::vector<std::uint8_t> memory_;
  std::array<std::uint8_t, 16> attribute_palette_{};
  bool blink_enabled_ = false, cursor_ = false, characters_on_ = false;
  bool blinking_cells_ = false;  // a cell with the blink bit, blink enabled
  int pointer_cell_ = -1;
  std::uint16_t cursor_offset_ = 0;
  std::uint8_t cursor_start_ = 0, cursor_end_ = 0;

  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> indices_;        // one DAC index per pixel
  std::vector<std::uint8_t> previous_;       // the last picture, to find the rows that changed
  std::array<bool, 256> used_{};             // the DAC entries the update's picture shows
  std::array<bool, 256> content_{};          // the same without the cursor: what the cells show
  std::vector<std::uint8_t> same_as_above_;  // per row: 1 when equal to the row before
  std::vector<EntrySet> row_entries_;        // per row: the entries it shows
  std::array<Rgb, 256> colours_{};           // the DAC in 8-bit components
  Image image_;
};

// Renders the screen as it looks in the frame that is on at virtual time `when`.
void render_vga(const VgaView& view, VirtualTime when, Image& out);
void render_vga_frame(const VgaView& view, std::uint64_t frame, Image& out);
