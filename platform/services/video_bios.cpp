// The video BIOS on interrupt 10h; see video_bios.h.
#include "platform/services/video_bios.h"

#include <algorithm>

namespace {
// Answers interrupt 10h by keeping the mode, active page and cursor positions in the BIOS data
// area, writing text straight into the machine's text screen, and passing mode, cursor and colour
// changes on to the Vga. The data area is the record that later calls read back, so both sides are
// updated together. Text output starts from a page's stored cursor; only teletype moves it on,
// scrolling when it leaves the last row. The constructor sets mode 3 through the new vector, which
// fills the data area before a program makes its first call.
constexpr std::uint32_t BDA = std::uint32_t{BIOS_DATA_SEGMENT} << 4;
constexpr std::uint32_t BDA_VIDEO_MODE = BDA + 0x49;
constexpr std::uint32_t BDA_COLUMNS = BDA + 0x4A;
constexpr std::uint32_t BDA_PAGE_SIZE = BDA + 0x4C;
constexpr std::uint32_t BDA_PAGE_START = BDA + 0x4E;
constexpr std::uint32_t BDA_CURSOR_POSITIONS = BDA + 0x50;  // 8 pages: column, row
constexpr std::uint32_t BDA_CURSOR_SHAPE = BDA + 0x60;      // end line, start line
constexpr std::uint32_t BDA_ACTIVE_PAGE = BDA + 0x62;
constexpr std::uint32_t BDA_CRTC_PORT = BDA + 0x63;
constexpr std::uint32_t BDA_MODE_CONTROL = BDA + 0x65;
constexpr std::uint32_t BDA_ROWS_MINUS_ONE = BDA + 0x84;
constexpr std::uint32_t BDA_CHARACTER_HEIGHT = BDA + 0x85;
constexpr std::uint8_t TEXT_PAGES = 8;
constexpr std::uint8_t MODE_CONTROL_BLINK = 0x20;
constexpr std::uint8_t MODE_NO_CLEAR = 0x80;  // AL bit 7 of a mode set keeps video memory

// The screen is the one of the machine the BIOS serves: with DESQview's shadow screen taken,
// the window's buffer rather than B800h.
std::uint32_t cell_address(const Machine& m, std::uint8_t page, std::uint8_t column,
                           std::uint8_t row) {
  // A cell is two bytes, character then attribute, so at 80 columns row 1, column 2 lies 2 * (80 +
  // 2) = 164 bytes into its page. The page number wraps at 8; column and row are taken as given.
  return m.text_screen_linear() + (page % TEXT_PAGES) * std::uint32_t{TEXT_PAGE_BYTES} +
         2u * (std::uint32_t{row} * TEXT_COLUMNS + column);
}
}  // namespace

// Asks the Vga rather than the mode byte in the data area, which a program can overwrite.
bool VideoBios::text_mode() const {
  return vga_.mode() != 0x13;
}

VideoBios::Position VideoBios::cursor_of(std::uint8_t page) const {
  std::uint32_t a = BDA_CURSOR_POSITIONS + 2u * (page % TEXT_PAGES);
  return {machine_.read8(a), machine_.read8(a + 1)};
}

void VideoBios::set_cursor(std::uint8_t page, Position p) {
  Machine& m = machine_;
  std::uint32_t a = BDA_CURSOR_POSITIONS + 2u * (page % TEXT_PAGES);
  m.write8(a, p.column);
  m.write8(a + 1, p.row);
  // A hidden page just has its position remembered; the one cursor on the screen belongs to the
  // active page.
  if (page == m.read8(BDA_ACTIVE_PAGE))
    vga_.set_cursor_offset(static_cast<std::uint16_t>(p.row * TEXT_COLUMNS + p.column));
}

// An unsupported mode returns before anything changes, AL included. Otherwise the page returns to
// 0 and the cursors of all eight pages go home.
void VideoBios::set_mode(Regs& r) {
  Machine& m = machine_;
  std::uint8_t mode = r.al() & 0x7F;
  if (mode != 0x03 && mode != 0x13) return;  // the programs use no other mode
  vga_.set_mode(mode, (r.al() & MODE_NO_CLEAR) == 0);
  m.write8(BDA_VIDEO_MODE, mode);
  m.write16(BDA_COLUMNS, mode == 0x13 ? 40 : TEXT_COLUMNS);
  m.write16(BDA_PAGE_SIZE, mode == 0x13 ? 0 : TEXT_PAGE_BYTES);
  m.write16(BDA_PAGE_START, 0);
  for (std::uint8_t page = 0; page < TEXT_PAGES; ++page)
    m.write16(BDA_CURSOR_POSITIONS + 2u * page, 0);
  m.write8(BDA_ACTIVE_PAGE, 0);
  m.write16(BDA_CRTC_PORT, 0x3D4);
  m.write8(BDA_MODE_CONTROL, mode == 0x13 ? 0x08 : 0x09 | MODE_CONTROL_BLINK);
  // Holds for mode 13h too: 200 lines of 8-line characters also make 25 rows.
  m.write8(BDA_ROWS_MINUS_ONE, TEXT_ROWS - 1);
  m.write8(BDA_CHARACTER_HEIGHT, mode == 0x13 ? 8 : 16);
  m.write16(BDA_CURSOR_SHAPE, 0x0607);
  r.set_al(mode == 0x13 ? 0x20 : 0x30);
}

void VideoBios::set_cursor_shape(Regs& r) {
  machine_.write16(BDA_CURSOR_SHAPE, r.cx);
  vga_.set_cursor_shape(r.ch(), r.cl());
}

// Moves the rectangle's rows by `lines` (up if positive); vacated rows get blanks with attr.
// lines == 0 blanks the whole rectangle, as does a count at least its height.
void VideoBios::scroll(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
                       int lines, std::uint8_t attr) {
  if (!text_mode()) return;
  Machine& m = machine_;
  std::uint8_t page = m.read8(BDA_ACTIVE_PAGE);
  // Limits come before the height is worked out, so a caller may pass FFh to mean the screen's
  // edge. A rectangle that is still inside out is ignored.
  right = std::min<std::uint8_t>(right, TEXT_COLUMNS - 1);
  bottom = std::min<std::uint8_t>(bottom, TEXT_ROWS - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // A count too large in either direction becomes the positive height, so it takes the upward
  // branch, where no row is copied and every row is blanked.
  if (lines == 0 || lines >= height || -lines >= height) lines = height;
  std::uint32_t width_bytes = 2u * (right - left + 1);
  auto copy_row = [&](int from, int to) {
    std::copy_n(m.host_ptr(cell_address(m, page, left, static_cast<std::uint8_t>(from))),
                width_bytes,
                m.host_ptr(cell_address(m, page, left, static_cast<std::uint8_t>(to))));
  };
  auto blank_row = [&](int row) {
    for (int c = left; c <= right; ++c)
      m.write16(cell_address(m, page, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(row)),
                static_cast<std::uint16_t>((attr << 8) | ' '));
  };
  if (lines > 0) {
    // Going down the screen reads each row before it is overwritten. One line up over rows 0 to 24
    // copies 1-24 to 0-23 and blanks 24.
    for (int row = top; row + lines <= bottom; ++row) copy_row(row + lines, row);
    for (int row = std::max<int>(top, bottom - lines + 1); row <= bottom; ++row) blank_row(row);
  } else {
    int n = -lines;
    // Moving down needs the opposite order, bottom row first, for the same reason.
    for (int row = bottom; row - n >= top; --row) copy_row(row - n, row);
    for (int row = top; row < top + n && row <= bottom; ++row) blank_row(row);
  }
}

// Writes CX copies from the page's cursor without moving it. The run carries on into the following
// rows and stops at the end of the page; without the attribute the cells keep their colours.
void VideoBios::write_cells(Regs& r, bool with_attribute) {
  if (!text_mode()) return;
  Machine& m = machine_;
  std::uint8_t page = r.bh();
  Position p = cursor_of(page);
  std::uint32_t a = cell_address(m, page, p.column, p.row);
  // Row TEXT_ROWS is one past the last, so this is the first address beyond the visible cells.
  std::uint32_t end = cell_address(m, page, 0, TEXT_ROWS);
  for (std::uint16_t i = 0; i < r.cx && a < end; ++i, a += 2) {
    m.write8(a, r.al());
    if (with_attribute) m.write8(a + 1, r.bl());
  }
}

// Writes to the active page whatever BH says. The steps only change a local position, which is
// stored once at the end, after any scroll has brought it back onto the screen.
void VideoBios::teletype(Regs& r) {
  Machine& m = machine_;
  std::uint8_t page = m.read8(BDA_ACTIVE_PAGE);
  Position p = cursor_of(page);
  switch (r.al()) {
    case '\r':
      p.column = 0;
      break;
    case '\n':
      // The column stays: a line feed alone goes straight down.
      ++p.row;
      break;
    case '\b':
      if (p.column > 0) --p.column;
      break;
    case '\a':
      break;  // the bell: nothing on the screen
    default:
      // Just the character byte is written, so the cell keeps its attribute.
      if (text_mode()) m.write8(cell_address(m, page, p.column, p.row), r.al());
      if (++p.column >= TEXT_COLUMNS) {
        p.column = 0;
        ++p.row;
      }
      break;
  }
  if (p.row >= TEXT_ROWS) {
    // The new bottom line takes the attribute found under the cursor.
    std::uint8_t attr =
        text_mode() ? m.read8(cell_address(m, page, p.column, TEXT_ROWS - 1) + 1) : 0;
    scroll(0, 0, TEXT_ROWS - 1, TEXT_COLUMNS - 1, 1, attr);
    p.row = TEXT_ROWS - 1;
  }
  set_cursor(page, p);
}

void VideoBios::palette_service(Regs& r) {
  Machine& m = machine_;
  Vga& v = vga_;
  switch (r.al()) {
    case 0x00:  // one attribute palette register
      if (r.bl() < 16) v.set_attribute_palette(r.bl(), r.bh());
      break;
    case 0x03:  // BL = 0: bright backgrounds, 1: blink
      v.set_blink_enabled(r.bl() != 0);
      // The data area's copy of the blink bit has to follow the card, as programs can read it
      // there.
      m.write8(BDA_MODE_CONTROL,
               static_cast<std::uint8_t>((m.read8(BDA_MODE_CONTROL) & ~MODE_CONTROL_BLINK) |
                                         (r.bl() != 0 ? MODE_CONTROL_BLINK : 0)));
      break;
    case 0x07:
      if (r.bl() < 16) r.set_bh(v.attribute_palette()[r.bl()]);
      break;
    case 0x10:
      v.set_dac_entry(r.bl(), r.dh(), r.ch(), r.cl());
      break;
    case 0x12: {
      std::uint32_t a = FarPtr{r.dx, r.es}.linear();
      // The table at ES:DX holds red, green and blue for each entry. The sum with BX is formed as
      // an int and checked against 256, so BX = 250 with CX = 10 sets entries 250 to 255 and
      // stops.
      for (std::uint16_t i = 0; i < r.cx && r.bx + i < 256; ++i, a += 3)
        v.set_dac_entry(static_cast<std::uint8_t>(r.bx + i), m.read8(a), m.read8(a + 1),
                        m.read8(a + 2));
      break;
    }
    case 0x15: {
      const auto& dac = v.dac();
      r.set_dh(dac[3 * r.bl() + 0]);
      r.set_ch(dac[3 * r.bl() + 1]);
      r.set_cl(dac[3 * r.bl() + 2]);
      break;
    }
    case 0x17: {
      const auto& dac = v.dac();
      std::uint32_t a = FarPtr{r.dx, r.es}.linear();
      // Writes the same layout and obeys the same limit as 12h, so a saved block can be loaded
      // back.
      for (std::uint16_t i = 0; i < r.cx && r.bx + i < 256; ++i)
        for (int c = 0; c < 3; ++c) m.write8(a++, dac[3 * (r.bx + i) + c]);
      break;
    }
    default:
      break;
  }
}

void VideoBios::video_service(Regs& r) {
  Machine& m = machine_;
  switch (r.ah()) {
    case 0x00:
      set_mode(r);
      break;
    case 0x01:
      set_cursor_shape(r);
      break;
    case 0x02:
      set_cursor(r.bh(), Position{r.dl(), r.dh()});
      break;
    case 0x03: {
      Position p = cursor_of(r.bh());
      r.set_dl(p.column);
      r.set_dh(p.row);
      r.cx = m.read16(BDA_CURSOR_SHAPE);
      break;
    }
    case 0x06:
    case 0x07: {
      // The sign carries the direction, 07h with AL = 3 being -3. AL = 0 stays 0, which scroll
      // takes as blanking the rectangle.
      int lines = r.al() == 0 ? 0 : (r.ah() == 0x06 ? r.al() : -int{r.al()});
      scroll(r.ch(), r.cl(), r.dh(), r.dl(), lines, r.bh());
      break;
    }
    case 0x08: {
      if (!text_mode()) break;
      Position p = cursor_of(r.bh());
      // The little-endian read puts the character in AL and the attribute in AH.
      r.ax = m.read16(cell_address(m, r.bh(), p.column, p.row));
      break;
    }
    case 0x09:
      write_cells(r, true);
      break;
    case 0x0A:
      write_cells(r, false);
      break;
    case 0x0E:
      teletype(r);
      break;
    case 0x0F:
      r.set_al(m.read8(BDA_VIDEO_MODE));
      r.set_ah(static_cast<std::uint8_t>(m.read16(BDA_COLUMNS)));
      r.set_bh(m.read8(BDA_ACTIVE_PAGE));
      break;
    case 0x10:
      palette_service(r);
      break;
    default:
      break;
  }
}
// The vector has to be installed first, because the mode set goes through the interrupt like a
// program's own call.
VideoBios::VideoBios(Machine& m, Vga& vga) : machine_(m), vga_(vga) {
  m.set_vector(0x10, m.install_native([this](Regs& r) { video_service(r); }));
  Regs r;
  r.ax = 0x0003;
  m.int86(0x10, r);
}
