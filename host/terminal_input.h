// Decodes what a terminal in raw mode sends into PC keys and mouse states: characters (UTF-8
// turned back into code page 437), control keys, the cursor, page and function key sequences
// of xterm and the Linux console, Alt as an ESC prefix, and SGR (1006) mouse reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chips/keyboard.h"

struct TerminalEvent {
  enum class Kind : std::uint8_t { key, mouse };
  Kind kind = Kind::key;
  PcKey key;
  int column = 0, row = 0;   // mouse: 1-based terminal cell
  std::uint8_t buttons = 0;  // MOUSE_LEFT | MOUSE_RIGHT
  bool operator==(const TerminalEvent&) const = default;
};

class TerminalInputDecoder {
 public:
  // Decodes as much of the bytes so far as forms whole keys; an unfinished sequence waits.
  void feed(std::string_view bytes, std::vector<TerminalEvent>& out);
  // Nothing more arrived for a while: a lone ESC was the Esc key, a cut sequence is dropped.
  void idle(std::vector<TerminalEvent>& out);

 private:
  // Returns the bytes used by the sequence that starts `p`, 0 if it is incomplete.
  std::size_t decode_escape(std::string_view p, std::vector<TerminalEvent>& out);
  std::string pending_;
  std::uint8_t buttons_ = 0;
};
