// The VGA renderer; see vga_render.h.
#include "host/vga_render.h"

#include "host/vga_font.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/vga.h"

namespace {

constexpr std::uint8_t BLINK_BIT = 0x80;
constexpr std::uint8_t CURSOR_HIDDEN_BIT = 0x20;
// The mouse driver's default text pointer keeps the character and inverts its colours.
constexpr std::uint8_t POINTER_ATTRIBUTE_XOR = 0x77;
// Characters C0h-DFh are the line-drawing range: their ninth dot repeats the eighth so that
// horizontal lines join across cells.
constexpr std::uint8_t LINE_DRAWING_FIRST = 0xC0, LINE_DRAWING_LAST = 0xDF;
constexpr std::uint16_t TEXT_CELL_UNITS = 8;  // mouse driver units per text cell

bool characters_on(std::uint64_t frame) {
  return frame % CHARACTER_BLINK_PERIOD < CHARACTER_BLINK_PERIOD / 2;
}

void put(Image& out, int x, int y, Rgb c) {
  std::uint8_t* p = &out.rgb[(static_cast<std::size_t>(y) * out.width + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

}  // namespace

VgaView vga_view(Machine& m, const Vga& vga) {
  VgaView v;
  v.mode = vga.mode();
  v.dac = vga.dac();
  v.attribute_palette = vga.attribute_palette();
  v.blink_enabled = vga.blink_enabled();
  v.cursor_visible = vga.cursor_visible();
  v.cursor_start = vga.cursor_start();
  v.cursor_end = vga.cursor_end();
  v.cursor_offset = vga.cursor_offset();
  if (MousePointer p = mouse_pointer(m); p.visible && v.mode == MODE_TEXT)
    v.pointer_cell = (p.y / TEXT_CELL_UNITS) * TEXT_COLUMNS + p.x / TEXT_CELL_UNITS;
  v.text = m.host_ptr(std::uint32_t{TEXT_SEGMENT} << 4);
  v.graphics = m.host_ptr(std::uint32_t{GRAPHICS_SEGMENT} << 4);
  return v;
}

Rgb dac_colour(const VgaView& view, std::uint8_t index) {
  auto widen = [](std::uint8_t v) {
    v &= 0x3F;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
  };
  return {widen(view.dac[index * 3u]), widen(view.dac[index * 3u + 1]),
          widen(view.dac[index * 3u + 2])};
}

CellLook cell_look(const VgaView& view, int cell, std::uint64_t frame) {
  std::uint8_t ch = view.text[cell * 2];
  std::uint8_t attr = view.text[cell * 2 + 1];
  if (cell == view.pointer_cell) attr ^= POINTER_ATTRIBUTE_XOR;
  std::uint8_t fg = attr & 0x0F;
  std::uint8_t bg = attr >> 4;
  if (view.blink_enabled) {
    bg &= 0x07;
    if ((attr & BLINK_BIT) && !characters_on(frame)) fg = bg;
  }
  CellLook look;
  look.foreground = dac_colour(view, view.attribute_palette[fg]);
  look.background = dac_colour(view, view.attribute_palette[bg]);
  look.character = ch;
  if (view.blink_enabled && (attr & BLINK_BIT) && !characters_on(frame)) look.character = 0;
  return look;
}

bool cursor_shown(const VgaView& view, std::uint64_t frame) {
  return view.mode == MODE_TEXT && view.cursor_visible &&
         (view.cursor_start & CURSOR_HIDDEN_BIT) == 0 && view.cursor_offset < TEXT_CELLS &&
         frame % CURSOR_BLINK_PERIOD < CURSOR_BLINK_PERIOD / 2;
}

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
  if (view.mode == MODE_GRAPHICS) {
    out.width = GRAPHICS_IMAGE_WIDTH;
    out.height = GRAPHICS_IMAGE_HEIGHT;
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    std::array<Rgb, 256> colours;
    for (int i = 0; i < 256; ++i) colours[i] = dac_colour(view, static_cast<std::uint8_t>(i));
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y)
      for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
        Rgb c = colours[view.graphics[y * GRAPHICS_WIDTH + x]];
        put(out, 2 * x, 2 * y, c);
        put(out, 2 * x + 1, 2 * y, c);
        put(out, 2 * x, 2 * y + 1, c);
        put(out, 2 * x + 1, 2 * y + 1, c);
      }
    return;
  }
  out.width = TEXT_IMAGE_WIDTH;
  out.height = TEXT_IMAGE_HEIGHT;
  out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  bool cursor = cursor_shown(view, frame);
  for (int cell = 0; cell < TEXT_CELLS; ++cell) {
    CellLook look = cell_look(view, cell, frame);
    int x0 = (cell % TEXT_COLUMNS) * CELL_WIDTH;
    int y0 = (cell / TEXT_COLUMNS) * CELL_HEIGHT;
    const std::uint8_t* glyph = &VGA_FONT_8X16[look.character * GLYPH_HEIGHT];
    bool repeat_ninth = look.character >= LINE_DRAWING_FIRST && look.character <= LINE_DRAWING_LAST;
    bool cursor_here = cursor && cell == view.cursor_offset;
    for (int row = 0; row < CELL_HEIGHT; ++row) {
      bool cursor_row = cursor_here && row >= view.cursor_start && row <= view.cursor_end;
      // Nine dots as one bit pattern, the ninth in bit 0: the gap, or the eighth repeated.
      unsigned dots = cursor_row ? 0x1FFu : unsigned{glyph[row]} << 1;
      if (repeat_ninth && (dots & 2)) dots |= 1;
      std::uint8_t* p = &out.rgb[(static_cast<std::size_t>(y0 + row) * out.width + x0) * 3];
      for (int dot = CELL_WIDTH - 1; dot >= 0; --dot, p += 3) {
        const Rgb& c = (dots >> dot) & 1 ? look.foreground : look.background;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
    }
  }
}
