// Terminal input: byte sequences as xterm and the Linux console send them, as PC keys.
#include "host/terminal_input.h"

#include <gtest/gtest.h>

#include "host/pc_keys.h"
#include "platform/services/mouse.h"

namespace {

// The kind stays at its default, a key event. Scan code 0 marks a character that no key types.
TerminalEvent key(std::uint8_t scan, std::uint8_t ascii) {
  TerminalEvent e;
  e.key = {scan, ascii};
  return e;
}
// The lookup is dereferenced unchecked, so the name must be one that key_for_name knows.
TerminalEvent named(const char* name) {
  TerminalEvent e;
  e.key = *key_for_name(name);
  return e;
}
// Column and row count from 1, as in the terminal's own reports; buttons is what is held after the
// event.
TerminalEvent mouse(int col, int row, std::uint8_t buttons) {
  TerminalEvent e;
  e.kind = TerminalEvent::Kind::mouse;
  e.column = col;
  e.row = row;
  e.buttons = buttons;
  return e;
}

}  // namespace

TEST(TerminalInput, SequencesBecomePcKeys) {
  // In a mouse report 0 is left, 2 is right, 32 is added for motion, and a final m is a release.
  // Code 64 is the wheel and gives no event. Code 35 is motion naming no button, yet right stays
  // held because no release has come, so those three reports give two events.
  const std::vector<std::pair<std::string, std::vector<TerminalEvent>>> cases = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {named("Up"), named("Down"), named("Right"), named("Left")}},
      {"\x1bOA\x1bOH\x1bOF", {named("Up"), named("Home"), named("End")}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {named("PgUp"), named("PgDn"), named("Ins"), named("Del")}},
      {"\x1b[1~\x1b[4~\x1b[H\x1b[F", {named("Home"), named("End"), named("Home"), named("End")}},
      {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[23~\x1b[24~",
       {named("F1"), named("F4"), named("F5"), named("F10"), named("F11"), named("F12")}},
      {"\x1b[[A\x1b[[E", {named("F1"), named("F5")}},
      {"\x1b[1;5A", {named("Up")}},  // with modifiers: the key itself
      {"aZ\r\t\x7f",
       {key(0x1E, 'a'), key(0x2C, 'Z'), named("Enter"), named("Tab"), named("Backspace")}},
      {"\x03", {key(0x2E, 0x03)}},                             // Ctrl+C when it is not a signal
      {"\x1bx", {key(0x2D, 0)}},                               // Alt+x
      {"\xc3\xa9\xe2\x96\x88", {key(0, 0x82), key(0, 0xDB)}},  // é and a full block
      {"\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;11;5m",
       {mouse(10, 5, MOUSE_LEFT), mouse(11, 5, MOUSE_LEFT), mouse(11, 5, 0)}},
      {"\x1b[<2;1;1M\x1b[<64;1;1M\x1b[<35;2;2M",
       {mouse(1, 1, MOUSE_RIGHT), mouse(2, 2, MOUSE_RIGHT)}},
      {"\x1b[99~q", {key(0x10, 'q')}},  // an unknown sequence is swallowed, not typed
  };
  for (const auto& [bytes, expected] : cases) {
    // A fresh decoder for each case keeps held buttons and half-read sequences from reaching the
    // next.
    TerminalInputDecoder d;
    std::vector<TerminalEvent> got;
    d.feed(bytes, got);
    // Leaving out the first byte keeps a raw Esc from the message; it also means a case's bytes
    // may not be empty.
    EXPECT_EQ(got, expected) << "case starting " << bytes.substr(1);
  }
}

TEST(TerminalInput, SequencesSplitAcrossReadsAndALoneEsc) {
  TerminalInputDecoder d;
  std::vector<TerminalEvent> got;
  d.feed("\x1b", got);
  d.feed("[", got);
  EXPECT_TRUE(got.empty());
  d.feed("6~", got);
  EXPECT_EQ(got, (std::vector<TerminalEvent>{named("PgDn")}));
  got.clear();
  // Esc alone could still begin a sequence, so feed holds it back until idle says that nothing
  // followed.
  d.feed("\x1b", got);
  EXPECT_TRUE(got.empty());
  d.idle(got);  // nothing followed: it was the Esc key
  EXPECT_EQ(got, (std::vector<TerminalEvent>{named("Esc")}));
  got.clear();
  // A UTF-8 character may also be cut between reads: two of its three bytes give nothing until the
  // last arrives, and then one key comes out.
  d.feed("\xe2\x96", got);
  d.feed("\x88", got);
  EXPECT_EQ(got, (std::vector<TerminalEvent>{key(0, 0xDB)}));
}
