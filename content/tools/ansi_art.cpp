// ANSI art interpreter and raw-cell reader; see ansi_art.h. The interpreter follows what
// DOS ANSI drivers and art viewers do: SGR colours with bold as the bright foreground, cursor
// moves, save/restore, erase, CR and LF (LF also returns to the left margin, as art files
// expect), and a wrap at the right margin that takes effect with the next character.
#include "ansi_art.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
// Turns art files into character/attribute cells and insists that they match the declared size.
// Both parsers first let read_sauce find the trailing record, compare its size with the declared
// one and cut the record off. Raw cells are then copied after a length check, while ANSI text is
// played through an AnsiScreen, which keeps a cursor, current colours and a cell buffer that grows
// downwards. The height of the result is the lowest row written, not where the cursor ended. The
// output argument is filled only on success.
constexpr std::size_t SAUCE_SIZE = 128;
constexpr std::size_t COMMENT_LINE = 64;
constexpr std::uint8_t END_OF_FILE = 0x1A;
constexpr std::uint8_t ESCAPE = 0x1B;
constexpr std::uint8_t BLANK = ' ';
constexpr std::uint8_t DEFAULT_ATTRIBUTE = 0x07;
constexpr int MAX_ROWS = 10000;  // a runaway cursor is an error, not a huge allocation
// ANSI colour numbers (red = 1, blue = 4) to PC colours (blue = 1, red = 4).
constexpr std::array<std::uint8_t, 8> ANSI_TO_PC = {0, 4, 2, 6, 1, 5, 3, 7};

// Reads a little-endian word: bytes 50h 00h give 80. The caller must make sure that at + 1 is
// inside the span.
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Plays the text onto a screen of fixed width and growing height. x_ stays within 0..columns_-1,
// and cells_ holds whole rows only.
class AnsiScreen {
 public:
  explicit AnsiScreen(int columns) : columns_(columns) {}

  std::string run(std::span<const std::uint8_t> text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::uint8_t c = text[i];
      if (c == ESCAPE) {
        if (i + 1 < text.size() && text[i + 1] == '[') {
          // The returned index is that of the final byte, and the loop's own increment steps past
          // it. For an unfinished sequence it is the text's size, which ends the loop.
          i = control_sequence(text, i + 2);
        } else {
          ++i;  // a two-character escape: nothing here uses one
        }
        if (!error_.empty()) return error_;
        continue;
      }
      switch (c) {
        case '\r':
          x_ = 0;
          pending_wrap_ = false;
          break;
        case '\n':
          x_ = 0;
          ++y_;
          pending_wrap_ = false;
          break;
        // Other control codes are drawn as characters, since code page 437 has glyphs for them.
        default:
          put(c);
          break;
      }
      if (y_ >= MAX_ROWS) return "the art runs past " + std::to_string(MAX_ROWS) + " rows";
    }
    return error_;
  }

  int rows_used() const { return used_rows_; }
  const std::vector<std::uint8_t>& cells() const { return cells_; }

 private:
  // Packs the colours as blink in bit 7, background in bits 4-6 and foreground in bits 0-3. Bold
  // red on blue is foreground 4 | 8 = 12 and background 1, giving 1Ch. Reverse swaps before
  // packing, so a bold foreground loses its bright bit when it becomes the background.
  std::uint8_t attribute() const {
    std::uint8_t fg = static_cast<std::uint8_t>(foreground_ | (bold_ ? 8 : 0));
    std::uint8_t bg = background_;
    if (reverse_) std::swap(fg, bg);
    return static_cast<std::uint8_t>(((blink_ ? 1 : 0) << 7) | ((bg & 7) << 4) | (fg & 15));
  }

  // Fills every missing row down to y with blanks in the default attribute, so rows the cursor
  // jumped over have defined cells.
  void ensure_row(int y) {
    std::size_t need = static_cast<std::size_t>(y + 1) * columns_ * 2;
    while (cells_.size() < need) {
      cells_.push_back(BLANK);
      cells_.push_back(DEFAULT_ATTRIBUTE);
    }
  }

  void set_cell(int x, int y, std::uint8_t c, std::uint8_t attr) {
    ensure_row(y);
    std::size_t at = (static_cast<std::size_t>(y) * columns_ + x) * 2;
    cells_[at] = c;
    cells_[at + 1] = attr;
    // Only written cells count towards the height, so line feeds or cursor moves after the last
    // character add no rows.
    used_rows_ = std::max(used_rows_, y + 1);
  }

  void put(std::uint8_t c) {
    // The wrap is carried out only when another character arrives. A full 80-character line
    // followed by CR LF thus takes one row; wrapping at once would leave an empty row after it.
    if (pending_wrap_) {
      x_ = 0;
      ++y_;
      pending_wrap_ = false;
    }
    set_cell(x_, y_, c, attribute());
    if (++x_ >= columns_) {
      x_ = columns_ - 1;
      pending_wrap_ = true;
    }
  }

  // Writes blanks in the current colours, so an erase can paint a background. It goes through
  // set_cell and so can raise the used height as well.
  void erase(int y, int from, int to) {  // columns from..to-1 of row y
    for (int x = from; x < to; ++x) set_cell(x, y, BLANK, attribute());
  }

  // Returns the index of the sequence's final byte.
  std::size_t control_sequence(std::span<const std::uint8_t> text, std::size_t i) {
    std::vector<int> params;
    // -1 marks a parameter left out, so that arg can apply the command's own default: "ESC[;5H"
    // gives {-1, 5}, which is row 1, column 5.
    int value = -1;
    bool private_marker = false;
    for (; i < text.size(); ++i) {
      std::uint8_t c = text[i];
      if (c >= '0' && c <= '9') {
        // The cap keeps a long run of digits from overflowing int; it lies well above MAX_ROWS, so
        // such a row is still refused.
        value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 99999);
      } else if (c == ';') {
        params.push_back(value);
        value = -1;
      } else if (c == '?' || c == '=' || c == '<' || c == '>') {
        // Private sequences such as "ESC[?7h" are read to their end but not applied.
        private_marker = true;
      } else if (c >= 0x40 && c <= 0x7E) {
        params.push_back(value);
        if (!private_marker) apply(static_cast<char>(c), params);
        // Bytes from 20h to 3Fh that match no branch are skipped; other bytes that cannot belong
        // to a sequence set error_, which run checks on return.
        return i;
      } else if (c < 0x20 || c > 0x3F) {
        error_ = "malformed escape sequence at byte " + std::to_string(i);
        return i;
      }
    }
    return i;  // an unfinished sequence at the end is dropped
  }

  static int arg(const std::vector<int>& p, std::size_t n, int fallback) {
    return n < p.size() && p[n] >= 0 ? p[n] : fallback;
  }

  // Carries out one complete sequence. Columns are clamped to the screen, while rows are clamped
  // only at the top, and a move too far down is caught by the check after the switch. Any final
  // byte but 'm' drops a pending wrap, including erases and ignored commands.
  void apply(char final, const std::vector<int>& p) {
    // Moves treat a missing or zero count as 1.
    int n = std::max(1, arg(p, 0, 1));
    switch (final) {
      case 'A':
        y_ = std::max(0, y_ - n);
        break;
      case 'B':
        y_ += n;
        break;
      case 'C':
        x_ = std::min(columns_ - 1, x_ + n);
        break;
      case 'D':
        x_ = std::max(0, x_ - n);
        break;
      case 'H':
      case 'f':
        // Positions are 1-based in the sequence and 0-based here; a zero is read as 1.
        y_ = std::max(1, arg(p, 0, 1)) - 1;
        x_ = std::min(columns_, std::max(1, arg(p, 1, 1))) - 1;
        break;
      case 's':
        saved_x_ = x_;
        saved_y_ = y_;
        break;
      case 'u':
        x_ = saved_x_;
        y_ = saved_y_;
        break;
      case 'J':
        erase_display(arg(p, 0, 0));
        break;
      case 'K': {
        int mode = arg(p, 0, 0);
        if (mode == 0) erase(y_, x_, columns_);
        // The cell under the cursor belongs to the erased part, hence x_ + 1.
        if (mode == 1) erase(y_, 0, x_ + 1);
        if (mode == 2) erase(y_, 0, columns_);
        break;
      }
      case 'm':
        select_graphic_rendition(p);
        break;
      default:
        break;  // modes, scrolling regions and the like mean nothing for a picture
    }
    if (y_ >= MAX_ROWS) error_ = "the art runs past " + std::to_string(MAX_ROWS) + " rows";
    // Only a cursor move cancels a wrap due at the right margin; colours keep it.
    if (final != 'm') pending_wrap_ = false;
  }

  // Covers rows up to the used height, as the screen has no fixed bottom. Mode 2 blanks the rows
  // but does not shrink that height, so art that clears the screen partway still counts its
  // earlier rows.
  void erase_display(int mode) {
    if (mode == 2) {  // the whole screen, cursor home as ANSI.SYS does
      for (int y = 0; y < used_rows_; ++y) erase(y, 0, columns_);
      x_ = y_ = 0;
    } else if (mode == 0) {
      erase(y_, x_, columns_);
      for (int y = y_ + 1; y < used_rows_; ++y) erase(y, 0, columns_);
    } else if (mode == 1) {
      for (int y = 0; y < y_; ++y) erase(y, 0, columns_);
      erase(y_, 0, x_ + 1);
    }
  }

  void select_graphic_rendition(const std::vector<int>& p) {
    for (int v : p) {
      // An omitted parameter means 0, so a bare "ESC[m" resets everything.
      if (v < 0) v = 0;
      if (v == 0) {
        foreground_ = 7;
        background_ = 0;
        bold_ = blink_ = reverse_ = false;
      } else if (v == 1) {
        bold_ = true;
      } else if (v == 5 || v == 6) {
        blink_ = true;
      } else if (v == 7) {
        reverse_ = true;
      } else if (v == 22) {
        bold_ = false;
      } else if (v == 25) {
        blink_ = false;
      } else if (v == 27) {
        reverse_ = false;
      } else if (v >= 30 && v <= 37) {
        // Leaves bold_ alone, so brightness carries over: 91 followed by 32 gives bright green, 2
        // | 8 = 10, until 22 or 0 clears it.
        foreground_ = ANSI_TO_PC[v - 30];
      } else if (v == 39) {
        foreground_ = 7;
      } else if (v >= 40 && v <= 47) {
        background_ = ANSI_TO_PC[v - 40];
      } else if (v == 49) {
        background_ = 0;
      } else if (v >= 90 && v <= 97) {  // bright foreground
        foreground_ = ANSI_TO_PC[v - 90];
        bold_ = true;
      } else if (v >= 100 && v <= 107) {  // bright background: the blink bit in ice colours
        background_ = ANSI_TO_PC[v - 100];
        blink_ = true;
      }
    }
  }

  int columns_;
  int x_ = 0, y_ = 0;
  int saved_x_ = 0, saved_y_ = 0;
  bool pending_wrap_ = false;
  std::uint8_t foreground_ = 7, background_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
  int used_rows_ = 0;
  std::vector<std::uint8_t> cells_;
  std::string error_;
};

// Only data type 1 is compared, and a zero field counts as not given; in those cases the parsers'
// own size checks decide.
std::string check_sauce_size(const std::optional<SauceInfo>& sauce, int columns, int rows) {
  if (!sauce || sauce->data_type != 1) return {};
  if (sauce->width != 0 && sauce->width != columns)
    return "its SAUCE record says " + std::to_string(sauce->width) + " columns, expected " +
           std::to_string(columns);
  if (sauce->height != 0 && sauce->height != rows)
    return "its SAUCE record says " + std::to_string(sauce->height) + " rows, expected " +
           std::to_string(rows);
  return {};
}

// The result is a view into file, so the file's bytes must stay alive while it is used.
std::span<const std::uint8_t> art_data(std::span<const std::uint8_t> file,
                                       const std::optional<SauceInfo>& sauce) {
  return file.first(sauce ? sauce->data_size : file.size());
}
}  // namespace

// Looks for the record in the last 128 bytes, then walks data_size back over what stands before
// it: first the comment block, then one ^Z. Every field offset is below 128, so the size check at
// the top covers all the reads.
std::optional<SauceInfo> read_sauce(std::span<const std::uint8_t> file) {
  if (file.size() < SAUCE_SIZE) return std::nullopt;
  std::size_t at = file.size() - SAUCE_SIZE;
  if (std::memcmp(file.data() + at, "SAUCE00", 7) != 0) return std::nullopt;
  SauceInfo s;
  s.data_type = file[at + 94];
  s.file_type = file[at + 95];
  s.width = le16(file, at + 96);
  s.height = le16(file, at + 98);
  std::size_t comments = file[at + 104];
  std::size_t end = at;
  // Five bytes of tag plus 64 per line, so two comment lines take 133 bytes. The block is cut off
  // only if its tag is found exactly there; otherwise those bytes stay part of the art.
  std::size_t block = 5 + comments * COMMENT_LINE;
  if (comments > 0 && end >= block && std::memcmp(file.data() + end - block, "COMNT", 5) == 0)
    end -= block;
  if (end > 0 && file[end - 1] == END_OF_FILE) --end;
  s.data_size = end;
  return s;
}

std::string parse_ansi_art(std::span<const std::uint8_t> file, int columns, int rows,
                           ArtCells& out) {
  if (columns <= 0 || rows <= 0) return "the declared size must be positive";
  std::optional<SauceInfo> sauce = read_sauce(file);
  if (std::string e = check_sauce_size(sauce, columns, rows); !e.empty()) return e;
  std::span<const std::uint8_t> text = art_data(file, sauce);
  // ^Z ends the text even without a SAUCE record.
  auto eof = std::find(text.begin(), text.end(), END_OF_FILE);
  text = text.first(static_cast<std::size_t>(eof - text.begin()));
  AnsiScreen screen(columns);
  if (std::string e = screen.run(text); !e.empty()) return e;
  // Text that writes nothing has 0 rows and fails here, as rows is at least 1.
  if (screen.rows_used() != rows)
    return "the art is " + std::to_string(screen.rows_used()) + " rows high, expected " +
           std::to_string(rows);
  out.columns = columns;
  out.rows = rows;
  out.cells = screen.cells();
  out.cells.resize(static_cast<std::size_t>(columns) * rows * 2);
  return {};
}

std::string parse_binary_art(std::span<const std::uint8_t> file, int columns, int rows,
                             ArtCells& out) {
  if (columns <= 0 || rows <= 0) return "the declared size must be positive";
  std::optional<SauceInfo> sauce = read_sauce(file);
  if (std::string e = check_sauce_size(sauce, columns, rows); !e.empty()) return e;
  std::span<const std::uint8_t> data = art_data(file, sauce);
  std::size_t expected = static_cast<std::size_t>(columns) * rows * 2;
  // The length must match exactly: 80 x 25 cells need 4000 bytes. No ^Z is searched for within the
  // data, because 1Ah is a valid character or attribute value in raw cells.
  if (data.size() != expected)
    return "the art holds " + std::to_string(data.size()) + " bytes, expected " +
           std::to_string(expected) + " (" + std::to_string(columns) + " x " +
           std::to_string(rows) + " cells of 2 bytes)";
  out.columns = columns;
  out.rows = rows;
  out.cells.assign(data.begin(), data.end());
  return {};
}
