// A small terminal for tests: what a caller's 80x25 screen shows after a stream of text with
// the ANSI sequences (cursor moves, colours, clear) and AVATAR codes a door sends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Turns a byte stream into an 80x25 grid of characters and PC attributes that tests compare with
// the local screen. Each byte goes through take, which either prints it, acts on a control code or
// collects it for an ANSI or AVATAR sequence. Unfinished sequences stay in the members, so a
// stream may be fed in pieces cut anywhere. Copying the object gives a snapshot of the screen at
// that moment.
class CallerTerminal {
 public:
  struct Cell {
    std::uint8_t character = ' ', attribute = 0x07;
  };
  void feed(std::string_view bytes) {
    for (char ch : bytes) take(static_cast<std::uint8_t>(ch));
  }
  // Column and row count from 1 and are not checked: at(1, 1) is cell 0 and at(80, 25) is cell
  // 1999.
  const Cell& at(int column, int row) const { return cells_[(row - 1) * 80 + column - 1]; }
  std::string row_text(int row) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s.push_back(static_cast<char>(at(c, row).character));
    return s;
  }

 private:
  // ANSI colour digits to PC colours.
  static constexpr std::array<std::uint8_t, 8> PC = {0, 4, 2, 6, 1, 5, 3, 7};
  void put(std::uint8_t c) {
    // x_ may rest at 80 after a full row, so filling the last cell of row 25 does not scroll until
    // another character comes.
    if (x_ >= 80) {  // the wrap waits for the next character, as terminals do
      x_ = 0;
      line_feed();
    }
    cells_[y_ * 80 + x_] = {c, attr_};
    ++x_;
  }
  // Keeps the column. Below the last row the screen scrolls up one row and the new bottom row gets
  // blanks in attribute 07h.
  void line_feed() {
    if (++y_ >= 25) {
      y_ = 24;
      std::copy(cells_.begin() + 80, cells_.end(), cells_.begin());
      std::fill(cells_.end() - 80, cells_.end(), Cell{});
    }
  }
  // Colours replace only their own three bits, so bright and blink survive: from 07h, 1 gives 0Fh
  // and then 31 gives 0Ch.
  void sgr(int n) {
    if (n == 0)
      attr_ = 0x07;
    else if (n == 1)
      attr_ |= 0x08;
    else if (n == 5)
      attr_ |= 0x80;
    else if (n >= 30 && n <= 37)
      attr_ = static_cast<std::uint8_t>((attr_ & 0xF8) | PC[n - 30]);
    else if (n >= 40 && n <= 47)
      attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | PC[n - 40] << 4);
  }
  void csi(char final) {
    std::vector<int> p;
    // -1 marks a parameter left out, which arg turns into the command's default. "5;" with H means
    // row 5, column 1, and an empty list with m is a reset.
    int v = -1;
    for (char c : params_) {
      if (c == ';') {
        p.push_back(v);
        v = -1;
      } else {
        v = (v < 0 ? 0 : v * 10) + (c - '0');
      }
    }
    p.push_back(v);
    auto arg = [&](std::size_t i, int d) { return i < p.size() && p[i] >= 0 ? p[i] : d; };
    switch (final) {
      case 'H':
        y_ = arg(0, 1) - 1, x_ = arg(1, 1) - 1;
        break;
      case 'A':
        y_ = std::max(0, y_ - arg(0, 1));
        break;
      case 'B':
        y_ = std::min(24, y_ + arg(0, 1));
        break;
      case 'C':
        x_ = std::min(79, x_ + arg(0, 1));
        break;
      case 'D':
        x_ = std::max(0, x_ - arg(0, 1));
        break;
      case 'J':
        cells_.fill(Cell{}), x_ = y_ = 0;
        break;
      case 'm':
        for (std::size_t i = 0; i < p.size(); ++i) sgr(arg(i, 0));
        break;
      default:
        break;
    }
  }
  void take(std::uint8_t c) {
    // Comes first because an AVATAR argument can be any byte, such as 1Bh as a column, and must
    // not start an ANSI sequence.
    if (!avatar_.empty()) return avatar(c);
    if (state_ == 1) {
      state_ = c == '[' ? 2 : 0;
      params_.clear();
      return;
    }
    if (state_ == 2) {
      if ((c >= '0' && c <= '9') || c == ';') {
        params_.push_back(static_cast<char>(c));
      } else {
        state_ = 0;
        csi(static_cast<char>(c));
      }
      return;
    }
    switch (c) {
      case 0x1B:
        state_ = 1;
        break;
      case 0x16:
        avatar_.push_back(c);
        break;
      case 0x0C:
        cells_.fill(Cell{}), x_ = y_ = 0;
        break;
      case '\r':
        x_ = 0;
        break;
      case '\n':
        line_feed();
        break;
      case '\b':
        if (x_ > 0) --x_;
        break;
      case 0x07:
        break;
      default:
        put(c);
        break;
    }
  }
  void avatar(std::uint8_t c) {
    avatar_.push_back(c);
    std::uint8_t code = avatar_.size() > 1 ? avatar_[1] : 0;
    // Total length with the leading 16h: the colour code takes one argument, the cursor move takes
    // row and column, others none. 16h 08h 05h 0Ah puts the cursor at row 5, column 10.
    std::size_t need = code == 0x01 ? 3 : code == 0x08 ? 4 : 2;
    if (avatar_.size() < need) return;
    switch (code) {
      case 0x01:
        attr_ = avatar_[2];
        break;
      case 0x02:
        attr_ |= 0x80;
        break;
      case 0x03:
        y_ = std::max(0, y_ - 1);
        break;
      case 0x04:
        y_ = std::min(24, y_ + 1);
        break;
      case 0x05:
        x_ = std::max(0, x_ - 1);
        break;
      case 0x06:
        x_ = std::min(79, x_ + 1);
        break;
      case 0x08:
        y_ = avatar_[2] - 1, x_ = avatar_[3] - 1;
        break;
      default:
        break;
    }
    avatar_.clear();
  }
  std::array<Cell, 80 * 25> cells_{};
  int x_ = 0, y_ = 0;
  std::uint8_t attr_ = 0x07;
  // 0 for plain text, 1 after ESC, 2 while collecting parameters after "ESC[".
  int state_ = 0;
  std::string params_;
  std::vector<std::uint8_t> avatar_;
};
