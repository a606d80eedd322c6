// The VGA renderer; see vga_render.h.
#include "host/vga_render.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "host/vga_font.h"
#include "platform/chips/vga.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/services/mouse.h"

namespace {

// Turns the VGA state of the emulated machine into pictures. A view gathers the registers and
// pointers to video memory; cells or pixels are then resolved to DAC indices, and only at the end
// to RGB. The renderer object keeps the index picture and a snapshot of what it was drawn from, so
// an unchanged screen skips the drawing and only has its colours looked up again. Both output
// forms go through the same preparation step, which must run before the index buffer is read.
// Blinking depends on the frame number alone, so the same view and frame give the same picture.
constexpr std::uint8_t BLINK_BIT = 0x80;
constexpr std::uint8_t CURSOR_HIDDEN_BIT = 0x20;
// The mouse driver's default text pointer keeps the character and inverts its colours.
constexpr std::uint8_t POINTER_ATTRIBUTE_XOR = 0x77;
// Characters C0h-DFh are the line-drawing range: their ninth dot repeats the eighth so that
// horizontal lines join across cells.
constexpr std::uint8_t LINE_DRAWING_FIRST = 0xC0, LINE_DRAWING_LAST = 0xDF;
constexpr std::uint16_t TEXT_CELL_UNITS = 8;  // mouse driver units per text cell

// Each glyph row's eight dots as eight bytes, FFh where a dot is set, the leftmost dot first
// in memory: a cell row is then two masked words instead of a test per dot.
constexpr std::array<std::uint64_t, 256> make_dot_masks() {
  std::array<std::uint64_t, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits)
    for (unsigned dot = 0; dot < 8; ++dot)
      if (bits & (0x80u >> dot)) {
        const unsigned byte = std::endian::native == std::endian::little ? dot : 7 - dot;
        masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
      }
  return masks;
}
constexpr std::array<std::uint64_t, 256> DOT_MASKS = make_dot_masks();
constexpr std::uint64_t EVERY_BYTE = 0x0101010101010101;

bool characters_on(std::uint64_t frame) {
  return frame % CHARACTER_BLINK_PERIOD < CHARACTER_BLINK_PERIOD / 2;
}

}  // namespace

VgaView vga_view(Pc& pc) {
  Machine& m = pc.machine;
  const Vga& vga = pc.vga;
  VgaView v;
  v.mode = vga.mode();
  v.dac = vga.dac();
  v.attribute_palette = vga.attribute_palette();
  v.blink_enabled = vga.blink_enabled();
  v.cursor_visible = vga.cursor_visible();
  v.cursor_start = vga.cursor_start();
  v.cursor_end = vga.cursor_end();
  v.cursor_offset = vga.cursor_offset();
  if (MousePointer p = mouse_pointer(pc.mouse.get()); p.visible && v.mode == MODE_TEXT)
    v.pointer_cell = (p.y / TEXT_CELL_UNITS) * TEXT_COLUMNS + p.x / TEXT_CELL_UNITS;
  v.text = m.host_ptr(m.text_screen_linear());
  v.graphics = m.host_ptr(std::uint32_t{GRAPHICS_SEGMENT} << 4);
  return v;
}

Rgb dac_colour(const VgaView& view, std::uint8_t index) {
  // DAC components have six bits. Repeating the top two bits at the bottom makes 3Fh reach FFh
  // exactly, where a plain shift would stop at FCh; 20h becomes 82h.
  auto widen = [](std::uint8_t v) {
    v &= 0x3F;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
  };
  return {widen(view.dac[index * 3u]), widen(view.dac[index * 3u + 1]),
          widen(view.dac[index * 3u + 2])};
}

namespace {
// A cell's character and its colours as DAC indices, as shown in a given frame.
struct CellIndices {
  std::uint8_t character;
  std::uint8_t foreground, background;
};

CellIndices cell_indices(const VgaView& view, int cell, std::uint64_t frame) {
  std::uint8_t ch = view.text[cell * 2];
  std::uint8_t attr = view.text[cell * 2 + 1];
  // The inversion comes before the attribute is split, and 77h leaves bits 3 and 7 alone: 1Fh
  // becomes 68h, and a blinking cell goes on blinking under the pointer.
  if (cell == view.pointer_cell) attr ^= POINTER_ATTRIBUTE_XOR;
  std::uint8_t fg = attr & 0x0F;
  std::uint8_t bg = attr >> 4;
  bool blinked_off = view.blink_enabled && (attr & BLINK_BIT) && !characters_on(frame);
  // With blinking enabled bit 7 is no longer part of the background, leaving eight background
  // colours. Attribute 9Eh then means blinking 0Eh on 1, but steady 0Eh on 9 when blinking is
  // disabled.
  if (view.blink_enabled) bg &= 0x07;
  if (blinked_off) {
    fg = bg;
    ch = 0;
  }
  return {ch, view.attribute_palette[fg], view.attribute_palette[bg]};
}
}  // namespace

CellLook cell_look(const VgaView& view, int cell, std::uint64_t frame) {
  CellIndices c = cell_indices(view, cell, frame);
  return {c.character, dac_colour(view, c.foreground), dac_colour(view, c.background)};
}

bool cursor_shown(const VgaView& view, std::uint64_t frame) {
  return view.mode == MODE_TEXT && view.cursor_visible &&
         (view.cursor_start & CURSOR_HIDDEN_BIT) == 0 && view.cursor_offset < TEXT_CELLS &&
         frame % CURSOR_BLINK_PERIOD < CURSOR_BLINK_PERIOD / 2;
}

// Tells whether the picture can change with time alone. The cheap register tests come first, so
// the attribute bytes are scanned only when they decide the answer.
bool picture_blinks(const VgaView& view) {
  if (view.mode != MODE_TEXT) return false;
  if (view.cursor_visible && view.cursor_offset < TEXT_CELLS) return true;
  if (!view.blink_enabled) return false;
  for (int i = 0; i < TEXT_CELLS; ++i)
    if (view.text[i * 2 + 1] & BLINK_BIT) return true;
  return false;
}

void render_vga(const VgaView& view, VirtualTime when, Image& out) {
  render_vga_frame(view, Vga::frame_at(when), out);
}

void render_vga_frame(const VgaView& view, std::uint64_t frame, Image& out) {
  VgaRenderer renderer;
  out = renderer.render(view, frame);
}

// Everything of the text picture but the cells: the blink phase matters only where a cell
// blinks, the cursor's place only where it shows, so the picture stays the same through the
// VGA's blink moments otherwise.
bool VgaRenderer::same_text_state(const VgaView& view, std::uint64_t frame) const {
  const bool cursor = cursor_shown(view, frame);
  return view.attribute_palette == attribute_palette_ && view.blink_enabled == blink_enabled_ &&
         view.pointer_cell == pointer_cell_ && cursor == cursor_ &&
         (!cursor || (view.cursor_offset == cursor_offset_ && view.cursor_start == cursor_start_ &&
                      view.cursor_end == cursor_end_)) &&
         (!blinking_cells_ || characters_on(frame) == characters_on_);
}

bool VgaRenderer::same_picture(const VgaView& view, std::uint64_t frame) const {
  if (!valid_ || view.mode != mode_) return false;
  if (view.mode == MODE_GRAPHICS) return std::equal(memory_.begin(), memory_.end(), view.graphics);
  return same_text_state(view, frame) && std::equal(memory_.begin(), memory_.end(), view.text);
}

void VgaRenderer::draw_indices(const VgaView& view, std::uint64_t frame) {
  mode_ = view.mode;
  if (view.mode == MODE_GRAPHICS) {
    width_ = GRAPHICS_IMAGE_WIDTH;
    height_ = GRAPHICS_IMAGE_HEIGHT;
    memory_.assign(view.graphics, view.graphics + GRAPHICS_WIDTH * GRAPHICS_HEIGHT);
    indices_.resize(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < GRAPHICS_IMAGE_HEIGHT; ++y)
      for (int x = 0; x < GRAPHICS_IMAGE_WIDTH; ++x)
        indices_[static_cast<std::size_t>(y) * width_ + x] =
            view.graphics[(y / 2) * GRAPHICS_WIDTH + x / 2];
    note_entries(view, frame);
    return;
  }
  width_ = TEXT_IMAGE_WIDTH;
  height_ = TEXT_IMAGE_HEIGHT;
  memory_.assign(view.text, view.text + TEXT_CELLS * 2);
  attribute_palette_ = view.attribute_palette;
  blink_enabled_ = view.blink_enabled;
  pointer_cell_ = view.pointer_cell;
  cursor_ = cursor_shown(view, frame);
  cursor_offset_ = view.cursor_offset;
  cursor_start_ = view.cursor_start;
  cursor_end_ = view.cursor_end;
  characters_on_ = characters_on(frame);
  indices_.resize(static_cast<std::size_t>(width_) * height_);
  for (int row = 0; row < TEXT_ROWS; ++row) draw_text_row(view, frame, row);
  note_entries(view, frame);
}

void VgaRenderer::draw_text_row(const VgaView& view, std::uint64_t frame, int text_row) {
  for (int cell = text_row * TEXT_COLUMNS; cell < (text_row + 1) * TEXT_COLUMNS; ++cell) {
    CellIndices look = cell_indices(view, cell, frame);
    int x0 = (cell % TEXT_COLUMNS) * CELL_WIDTH;
    int y0 = text_row * CELL_HEIGHT;
    const std::uint8_t* glyph = &VGA_FONT_9X16[look.character * GLYPH_HEIGHT];
    bool repeat_ninth = look.character >= LINE_DRAWING_FIRST && look.character <= LINE_DRAWING_LAST;
    bool cursor_here = cursor_ && cell == view.cursor_offset;
    const std::uint64_t fg = look.foreground * EVERY_BYTE, bg = look.background * EVERY_BYTE;
    for (int row = 0; row < CELL_HEIGHT; ++row) {
      bool cursor_row = cursor_here && row >= view.cursor_start && row <= view.cursor_end;
      const std::uint8_t bits = cursor_row ? 0xFF : glyph[row];
      const std::uint64_t mask = DOT_MASKS[bits];
      const std::uint64_t eight = (fg & mask) | (bg & ~mask);
      std::uint8_t* p = &indices_[static_cast<std::size_t>(y0 + row) * width_ + x0];
      std::memcpy(p, &eight, sizeof eight);
      // The ninth dot: the gap, or the eighth repeated in the line-drawing range.
      p[8] = cursor_row || (repeat_ninth && (bits & 1)) ? look.foreground : look.background;
    }
  }
}

// The DAC entries the picture shows (with the cursor) and those its cells show (without),
// found from the cells in text mode, from the pixels in mode 13h.
void VgaRenderer::note_entries(const VgaView& view, std::uint64_t frame) {
  used_.fill(false);
  content_.fill(false);
  blinking_cells_ = false;
  if (view.mode == MODE_GRAPHICS) {
    for (int i = 0; i < GRAPHICS_WIDTH * GRAPHICS_HEIGHT; ++i) content_[view.graphics[i]] = true;
    used_ = content_;
    return;
  }
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    if (view.blink_enabled && (view.text[cell * 2 + 1] & BLINK_BIT)) blinking_cells_ = true;
    CellIndices look = cell_indices(view, cell, frame);
    content_[look.background] = true;
    const std::uint8_t* glyph = &VGA_FONT_9X16[look.character * GLYPH_HEIGHT];
    for (int row = 0; row < GLYPH_HEIGHT; ++row)
      if (glyph[row] != 0) content_[look.foreground] = true;
    if (cursor_ && cell == view.cursor_offset) used_[look.foreground] = true;
  }
  for (int i = 0; i < 256; ++i) used_[i] = used_[i] || content_[i];
}

// For rows first..last of the index picture: whether each equals the one above, and the
// entries it shows.
void VgaRenderer::note_rows(int first, int last) {
  const std::size_t w = static_cast<std::size_t>(width_);
  same_as_above_.resize(static_cast<std::size_t>(height_), 0);
  row_entries_.resize(static_cast<std::size_t>(height_));
  for (int y = std::max(first, 0); y <= last && y < height_; ++y) {
    const std::uint8_t* row = &indices_[y * w];
    same_as_above_[y] = y > 0 && std::equal(row, row + w, row - w);
    EntrySet& entries = row_entries_[static_cast<std::size_t>(y)];
    if (same_as_above_[y] != 0) {
      entries = row_entries_[static_cast<std::size_t>(y) - 1];
      continue;
    }
    // Marked in bytes first, then packed: or-ing each pixel's bit into the set would make
    // every pixel wait for the one before it.
    std::array<std::uint8_t, 256> shown{};
    for (std::size_t x = 0; x < w; ++x) shown[row[x]] = 1;
    for (std::size_t word = 0; word < entries.size(); ++word) {
      std::uint64_t bits = 0;
      for (unsigned bit = 0; bit < 64; ++bit) bits |= std::uint64_t{shown[word * 64 + bit]} << bit;
      entries[word] = bits;
    }
  }
}

void VgaRenderer::prepare(const VgaView& view, std::uint64_t frame) {
  if (!same_picture(view, frame)) {
    draw_indices(view, frame);
    note_rows(0, height_ - 1);
  }
  valid_ = true;
  for (int i = 0; i < 256; ++i) colours_[i] = dac_colour(view, static_cast<std::uint8_t>(i));
}

PictureChange VgaRenderer::update(const VgaView& view, std::uint64_t frame) {
  PictureChange change;
  const std::array<Rgb, 256> old_colours = colours_;
  if (valid_ && view.mode == MODE_TEXT && mode_ == MODE_TEXT && same_text_state(view, frame)) {
    // Only cells changed: the rows of cells that differ are drawn again, nothing else.
    for (int row = 0; row < TEXT_ROWS; ++row) {
      const std::size_t at = static_cast<std::size_t>(row) * TEXT_COLUMNS * 2;
      if (std::equal(view.text + at, view.text + at + TEXT_COLUMNS * 2, memory_.begin() + at))
        continue;
      std::copy(view.text + at, view.text + at + TEXT_COLUMNS * 2, memory_.begin() + at);
      draw_text_row(view, frame, row);
      if (change.last_row < change.first_row) change.first_row = row * CELL_HEIGHT;
      change.last_row = (row + 1) * CELL_HEIGHT - 1;
    }
    if (change.last_row >= change.first_row) {
      note_entries(view, frame);
      note_rows(change.first_row, change.last_row + 1);
    }
  } else if (!same_picture(view, frame)) {
    const bool had_picture = valid_;
    const int old_width = width_, old_height = height_;
    previous_.swap(indices_);
    draw_indices(view, frame);
    note_rows(0, height_ - 1);
    change.size = !had_picture || width_ != old_width || height_ != old_height;
    if (!change.size) {
      const std::size_t w = static_cast<std::size_t>(width_);
      for (int y = 0; y < height_; ++y)
        if (!std::equal(&indices_[y * w], &indices_[y * w] + w, &previous_[y * w])) {
          if (change.last_row < change.first_row) change.first_row = y;
          change.last_row = y;
        }
    }
  }
  valid_ = true;
  // Only the entries on the screen count: a fade steps all 256, the text screen shows 16.
  for (int i = 0; i < 256; ++i) {
    colours_[i] = dac_colour(view, static_cast<std::uint8_t>(i));
    if (used_[i] && colours_[i] != old_colours[i]) change.colours = true;
  }
  return change;
}

bool VgaRenderer::all_black() const {
  for (int i = 0; i < 256; ++i)
    if (content_[i] && colours_[i] != Rgb{}) return false;
  return true;
}

// The returned image belongs to the renderer and is overwritten by the next call; copy it to keep
// it.
const Image& VgaRenderer::render(const VgaView& view, std::uint64_t frame) {
  prepare(view, frame);
  image_.width = width_;
  image_.height = height_;
  image_.rgb.resize(indices_.size() * 3);
  std::uint8_t* out = image_.rgb.data();
  for (std::uint8_t index : indices_) {
    const Rgb& c = colours_[index];
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out += 3;
  }
  return image_;
}

// The pitch counts 32-bit pixels, not bytes, and must be at least the image width. The top byte of
// each pixel stays zero.
void VgaRenderer::render_xrgb(const VgaView& view, std::uint64_t frame, std::uint32_t* pixels,
                              std::size_t pitch) {
  prepare(view, frame);
  std::array<std::uint32_t, 256> words;
  for (int i = 0; i < 256; ++i)
    words[i] =
        (std::uint32_t{colours_[i].r} << 16) | (std::uint32_t{colours_[i].g} << 8) | colours_[i].b;
  const std::uint8_t* in = indices_.data();
  for (int y = 0; y < height_; ++y, pixels += pitch)
    for (int x = 0; x < width_; ++x) pixels[x] = words[*in++];
}
