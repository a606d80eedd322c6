// The options every program takes, parsed into one record. Bad input is reported as one line
// that names the option; the launcher prints it and ends with exit code 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/fossil_option.h"
#include "host/front_end.h"
#include "host/input_script.h"
#include "platform/chips/sb_dsp.h"
#include "platform/clock.h"
#include "platform/machine.h"

struct ProgramInfo;

enum class DisplayKind { automatic, window, terminal, none };
enum class AudioKind { device, none, wav };

// The card's hardware settings as a BLASTER string gives them.
struct BlasterSettings {
  std::uint16_t port = 0x220;
  std::uint8_t irq = 5;
  std::uint8_t dma8 = 1;
  std::uint8_t dma16 = 5;
  std::uint8_t type = 6;
};

constexpr std::string_view DEFAULT_BLASTER = DEFAULT_SB_MODEL.blaster;
constexpr std::uint32_t DEFAULT_EMS_KIB = 4096;
constexpr std::uint32_t DEFAULT_HEAP_KIB = 512;
constexpr std::uint32_t MAX_EMS_KIB = 32768;  // LIM 4.0 addresses 2048 pages of 16 KiB
constexpr std::uint32_t MAX_HEAP_KIB = 576;   // from the heap's first segment up to A000h
constexpr int MAX_SCALE = 16;

struct LaunchOptions {
  bool help = false;
  DisplayKind display = DisplayKind::automatic;
  AudioKind audio = AudioKind::device;
  bool audio_given = false;  // without --audio a sim run stays silent: its time is not real
  std::string wav_path;
  ClockKind clock = ClockKind::real;
  std::string dir = ".";
  bool dir_given = false;  // else the release files may be found beside the executable
  bool exit_at_end = false;
  const SbModel* sb = &DEFAULT_SB_MODEL;  // the card's row (chips/sb_dsp.h); null: no card
  std::string blaster{DEFAULT_BLASTER};
  bool blaster_given = false;  // else the chosen card's usual line
  BlasterSettings card;
  std::uint32_t ems_kib = DEFAULT_EMS_KIB;
  std::uint32_t heap_kib = DEFAULT_HEAP_KIB;
  bool mouse_driver = true;          // --mouse=none: no driver answers interrupt 33h
  std::vector<ScriptAction> script;  // keys and mouse together, in time order
  std::string dump_screen, dump_cells;
  std::vector<VirtualTime> dump_times;  // --dump-at: the dumps also at these moments
  std::string command_line;             // everything after "--": the program's own arguments
  WindowSettings window;
  TerminalColours terminal_colours = TerminalColours::automatic;
  FossilSpec fossil;                      // what is plugged into COM1
  bool fossil_given = false;              // an explicit --fossil, even none, wins over a drop file
  std::optional<std::int64_t> date_time;  // --date-time as seconds of civil time since 1970
  bool desqview = false;
};

// The options without the program name; an error is one line naming the option.
std::variant<LaunchOptions, std::string> parse_options(const std::vector<std::string>& args);
// Parses a BLASTER string ("A220 I5 D1 H5 T6"); an error names the bad field.
std::variant<BlasterSettings, std::string> parse_blaster(std::string_view text);
// --help: the program's summary, its usage, every option with its meaning and default.
std::string usage_text(const ProgramInfo& program);
