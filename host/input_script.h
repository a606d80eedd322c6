// Scripted input: keys and mouse actions at exact moments of virtual time, written in a small
// readable language, e.g. --keys="wait 500ms; Down; Down; PgDn; wait 1s; Esc" or
// --mouse="wait 1s; move 40,12; click left". A player device hands them to the keyboard and
// the mouse driver when their moment comes.
//
// Steps are separated by ";" or new lines; "#" comments to the end of the line. Every action
// happens at the script's current time and then moves it on by the gap (50 ms unless set).
//   wait 500ms | wait 1.5s     moves the time on
//   gap 20ms                    the spacing after each later action (gap 0: all at once)
// Keys (several per step allowed, separated by spaces):
//   Up Down Left Right PgUp PgDn Home End Ins Del Esc Enter Space Tab Backspace F1..F12
//   x                           a single character: the key that types it
//   "some text"                 each character in turn (\" and \\ inside)
//   Ctrl+X  Alt+X               with a letter (Alt also with [ ] ; ' ` \ , . /)
// Mouse:
//   move COL,ROW                the pointer on a text cell (1-based, 1..80 and 1..25)
//   move X,Y units              the pointer at driver coordinates (x 0..639, y 0..199)
//   buttons left|right|both|none
//   click [left|right]          press, one gap, release
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chips/keyboard.h"
#include "platform/clock.h"
#include "platform/machine.h"

class Pc;

constexpr VirtualTime DEFAULT_SCRIPT_GAP = 50 * NS_PER_MS;
// A script may reach a day of virtual time; one that runs further is refused.
constexpr VirtualTime MAX_SCRIPT_TIME = 24 * 3600 * NS_PER_SECOND;
// "@FILE" reads regular files of at most this size.
constexpr std::size_t MAX_SCRIPT_FILE_SIZE = 1 << 20;

struct ScriptAction {
  enum class Kind : std::uint8_t { key, mouse };
  VirtualTime time = 0;
  Kind kind = Kind::key;
  PcKey key;                   // kind key
  std::uint16_t x = 0, y = 0;  // kind mouse: driver coordinates
  std::uint8_t buttons = 0;    // MOUSE_LEFT | MOUSE_RIGHT
  bool operator==(const ScriptAction&) const = default;
};

// Each returns an error (one line, naming the step) or nothing; actions come in time order.
std::optional<std::string> parse_key_script(std::string_view text, std::vector<ScriptAction>& out);
std::optional<std::string> parse_mouse_script(std::string_view text,
                                              std::vector<ScriptAction>& out);
// An option's script: the text itself, or "@FILE" for the contents of FILE (a regular file of
// at most MAX_SCRIPT_FILE_SIZE bytes).
std::optional<std::string> read_script_argument(std::string_view argument, std::string& text);

// Presses the keys and moves the mouse at their moments. Registers itself with the machine
// for its lifetime.
class ScriptPlayer : public Device {
 public:
  ScriptPlayer(Pc& pc, std::vector<ScriptAction> actions);
  ScriptPlayer(const ScriptPlayer&) = delete;
  ScriptPlayer& operator=(const ScriptPlayer&) = delete;

  VirtualTime next_event() const override;
  bool announces_reschedules() const override { return true; }  // it moves only in on_event
  void on_event(VirtualTime when) override;

 private:
  Pc& pc_;
  std::vector<ScriptAction> actions_;
  std::size_t next_ = 0;
  DeviceRegistration events_;
};
