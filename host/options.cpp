// Option parsing and the --help text; see options.h.
#include "host/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "host/launcher.h"
#include "host/timed_dumps.h"
#include "platform/services/dos_clock.h"

namespace {

// Each card with the settings it would be jumpered to and the BLASTER line its installer
// writes: only the 16 has a 16-bit DMA channel (H), so only its line names one.
struct SbName {
  std::string_view name;
  SbModel model;
  const char* blaster;
};
constexpr std::array<SbName, 6> SB_MODELS = {{
    {"none", SbModel::none, DEFAULT_BLASTER},
    {"1.05", SbModel::sb105, "A220 I7 D1 T1"},
    {"2.00", SbModel::sb200, "A220 I7 D1 T3"},
    {"2.01", SbModel::sb201, "A220 I5 D1 T3"},
    {"3.02", SbModel::sbpro302, "A220 I5 D1 T4"},
    {"4.05", SbModel::sb16_405, DEFAULT_BLASTER},
}};

// Each option with what it takes, its meaning and its default, for parsing and for --help.
struct OptionSpec {
  std::string_view name;
  std::string_view value;  // empty: a flag
  std::string_view meaning;
  std::string_view default_text;
  unsigned needs;  // ProgramUses bits; 0 for options every program uses
};
constexpr std::array<OptionSpec, 24> OPTIONS = {{
    {"help", "", "show this text and end", "", 0},
    {"display", "window|terminal|none", "where the screen is shown",
     "window when a display is there, else terminal on a TTY, else none", 0},
    {"aspect", "crt|square", "window: the 4:3 shape of a CRT, or square pixels", "crt", 0},
    {"scale", "N", "window: whole scaling factor, 1-16, where it fits the screen",
     "the largest that fits", 0},
    {"fullscreen", "", "window: start fullscreen (Alt+Enter or F11 toggles)", "off", 0},
    {"fit", "integer|smooth",
     "window: scale the picture by whole factors only, or fill the window or screen smoothly",
     "integer (smooth below two)", 0},
    {"renderer", "auto|gpu|software",
     "window: scale on the graphics processor, or paint on the CPU",
     "auto: the GPU where OpenGL names a real one", 0},
    {"colors", "auto|truecolor|256|16",
     "terminal: 24-bit colours, the nearest of xterm's 256, or the nearest of the ANSI 16",
     "auto: truecolor when COLORTERM says so, 256 when TERM does, else 16", 0},
    {"exit-at-end", "", "close the window or leave the terminal as soon as the program ends",
     "off: the last screen stays until a key or a click, unless it is black", 0},
    {"audio", "device|none|wav:FILE", "where the sound card's output goes",
     "device (none with --clock=sim, or when no device opens)", USES_SOUND},
    {"clock", "real|sim", "real time, or simulated time (deterministic, as fast as possible)",
     "real", 0},
    {"dir", "PATH", "the host folder that is the DOS current directory", "the current one", 0},
    {"sb", "none|1.05|2.00|2.01|3.02|4.05", "the Sound Blaster's DSP version (none: no card)",
     "4.05", USES_SOUND},
    {"blaster", "SETTINGS", "the card's settings; also BLASTER unless the host sets it",
     "the chosen card's usual line: A220 I5 D1 H5 T6 for 4.05, A220 I5 D1 T4 for 3.02, "
     "A220 I5 D1 T3 for 2.01, A220 I7 D1 T3 for 2.00, A220 I7 D1 T1 for 1.05",
     USES_SOUND},
    {"ems", "KIB", "expanded memory in KiB, a multiple of 16 up to 32768 (0: no EMS driver)",
     "4096", USES_EMS},
    {"mem", "KIB", "conventional memory for the program heap in KiB, up to 576", "512", 0},
    {"keys", "SCRIPT", "scripted keys at virtual times, or @FILE", "none", USES_KEYBOARD},
    {"mouse", "SCRIPT|none", "scripted mouse at virtual times, or @FILE; none: no mouse driver",
     "a driver, no script", USES_MOUSE},
    {"dump-screen", "FILE.png", "write the screen as it looks at exit", "none", 0},
    {"dump-cells", "FILE.bin",
     "write the screen memory at exit: 4000 bytes of text cells, or in mode 13h the 64000 "
     "pixels and the 768 bytes of the DAC",
     "none", 0},
    {"dump-at", "TIME,...",
     "also write the dumps at these virtual times (2s,500ms), each file named after its moment "
     "(FILE-2000ms.bin)",
     "at exit only", 0},
    {"fossil", "listen:ADDR:PORT|fd:N|stdio|none",
     "the caller on COM1 behind the FOSSIL driver: wait for one telnet caller, take a connected "
     "socket from a BBS host, or use standard input and output (telnet if a socket, else raw); "
     "none: no FOSSIL driver",
     "none", USES_SERIAL},
    {"date-time", "YYYY-MM-DDTHH:MM:SS",
     "start the DOS date and time here; they run on with "
     "virtual time",
     "the host's clock", 0},
    {"desqview", "",
     "DESQview is present: its version, its shadow screen and giving up the "
     "time slice answer",
     "absent", 0},
}};

const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& o : OPTIONS)
    if (o.name == name) return &o;
  return nullptr;
}

std::optional<std::uint32_t> parse_number(std::string_view text, int base = 10) {
  std::uint32_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}

// YYYY-MM-DDTHH:MM:SS within what DOS can hold.
std::optional<std::int64_t> parse_date_time(std::string_view t) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') ||
      t[13] != ':' || t[16] != ':')
    return std::nullopt;
  auto field = [&](std::size_t at, std::size_t n) { return parse_number(t.substr(at, n)); };
  auto y = field(0, 4), mo = field(5, 2), d = field(8, 2);
  auto h = field(11, 2), mi = field(14, 2), s = field(17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  static constexpr std::array<unsigned, 12> MONTH_DAYS = {31, 29, 31, 30, 31, 30,
                                                          31, 31, 30, 31, 30, 31};
  bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  if (*y < 1980 || *y > 2099 || *mo < 1 || *mo > 12 || *d < 1 || *d > MONTH_DAYS[*mo - 1] ||
      (*mo == 2 && *d == 29 && !leap) || *h > 23 || *mi > 59 || *s > 59)
    return std::nullopt;
  return days_from_civil(*y, *mo, *d) * 86400 + *h * 3600 + *mi * 60 + *s;
}

std::string bad(std::string_view option, std::string_view value, std::string_view why) {
  return "--" + std::string(option) + "=" + std::string(value) + ": " + std::string(why);
}

// Applies one option to the record; returns an error or nothing.
std::optional<std::string> apply(LaunchOptions& o, std::string_view name, std::string_view value,
                                 std::string& key_text, std::string& mouse_text) {
  if (name == "help") {
    o.help = true;
  } else if (name == "fullscreen") {
    o.window.fullscreen = true;
  } else if (name == "renderer") {
    if (value == "auto")
      o.window.renderer = WindowRenderer::automatic;
    else if (value == "gpu")
      o.window.renderer = WindowRenderer::gpu;
    else if (value == "software")
      o.window.renderer = WindowRenderer::software;
    else
      return bad(name, value, "expected auto, gpu or software");
  } else if (name == "colors") {
    if (value == "auto")
      o.terminal_colours = TerminalColours::automatic;
    else if (value == "truecolor")
      o.terminal_colours = TerminalColours::truecolor;
    else if (value == "256")
      o.terminal_colours = TerminalColours::palette256;
    else if (value == "16")
      o.terminal_colours = TerminalColours::ansi16;
    else
      return bad(name, value, "expected auto, truecolor, 256 or 16");
  } else if (name == "exit-at-end") {
    o.exit_at_end = true;
  } else if (name == "fit") {
    if (value == "integer")
      o.window.smooth = false;
    else if (value == "smooth")
      o.window.smooth = true;
    else
      return bad(name, value, "expected integer or smooth");
  } else if (name == "display") {
    if (value == "window")
      o.display = DisplayKind::window;
    else if (value == "terminal")
      o.display = DisplayKind::terminal;
    else if (value == "none")
      o.display = DisplayKind::none;
    else
      return bad(name, value, "expected window, terminal or none");
  } else if (name == "aspect") {
    if (value == "crt")
      o.window.aspect = Aspect::crt;
    else if (value == "square")
      o.window.aspect = Aspect::square;
    else
      return bad(name, value, "expected crt or square");
  } else if (name == "scale") {
    auto n = parse_number(value);
    if (!n || *n < 1 || *n > MAX_SCALE) return bad(name, value, "expected a whole number 1-16");
    o.window.scale = static_cast<int>(*n);
  } else if (name == "audio") {
    o.audio_given = true;
    if (value == "device") {
      o.audio = AudioKind::device;
    } else if (value == "none") {
      o.audio = AudioKind::none;
    } else if (value.starts_with("wav:") && value.size() > 4) {
      o.audio = AudioKind::wav;
      o.wav_path = std::string(value.substr(4));
    } else {
      return bad(name, value, "expected device, none or wav:FILE");
    }
  } else if (name == "clock") {
    if (value == "real")
      o.clock = ClockKind::real;
    else if (value == "sim")
      o.clock = ClockKind::sim;
    else
      return bad(name, value, "expected real or sim");
  } else if (name == "dir") {
    std::error_code ec;
    if (value.empty() || !std::filesystem::is_directory(std::string(value), ec))
      return bad(name, value, "no such folder");
    o.dir = std::string(value);
    o.dir_given = true;
  } else if (name == "sb") {
    for (const SbName& s : SB_MODELS)
      if (s.name == value) {
        o.sb = s.model;
        return std::nullopt;
      }
    return bad(name, value, "expected none, 1.05, 2.00, 2.01, 3.02 or 4.05");
  } else if (name == "blaster") {
    auto parsed = parse_blaster(value);
    if (auto* e = std::get_if<std::string>(&parsed)) return bad(name, value, *e);
    o.card = std::get<BlasterSettings>(parsed);
    o.blaster = std::string(value);
    o.blaster_given = true;
  } else if (name == "ems") {
    auto n = parse_number(value);
    if (!n || *n > MAX_EMS_KIB || *n % 16 != 0)
      return bad(name, value, "expected KiB as a multiple of 16 from 0 to 32768");
    o.ems_kib = *n;
  } else if (name == "mem") {
    auto n = parse_number(value);
    if (!n || *n > MAX_HEAP_KIB) return bad(name, value, "expected KiB from 0 to 576");
    o.heap_kib = *n;
  } else if (name == "mouse" && value == "none") {
    o.mouse_driver = false;
  } else if (name == "keys" || name == "mouse") {
    std::string& text = name == "keys" ? key_text : mouse_text;
    if (auto e = read_script_argument(value, text)) return "--" + std::string(name) + ": " + *e;
  } else if (name == "dump-screen") {
    if (value.empty()) return bad(name, value, "expected a file name");
    o.dump_screen = std::string(value);
  } else if (name == "fossil") {
    auto parsed = parse_fossil(value);
    if (auto* e = std::get_if<std::string>(&parsed)) return bad(name, value, *e);
    o.fossil = std::get<FossilSpec>(parsed);
    o.fossil_given = true;
  } else if (name == "date-time") {
    auto t = parse_date_time(value);
    if (!t) return bad(name, value, "expected YYYY-MM-DDTHH:MM:SS, years 1980-2099");
    o.date_time = *t;
  } else if (name == "desqview") {
    o.desqview = true;
  } else if (name == "dump-at") {
    auto parsed = parse_dump_times(value);
    if (auto* e = std::get_if<std::string>(&parsed)) return bad(name, value, *e);
    o.dump_times = std::get<std::vector<VirtualTime>>(parsed);
  } else if (name == "dump-cells") {
    if (value.empty()) return bad(name, value, "expected a file name");
    o.dump_cells = std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::variant<BlasterSettings, std::string> parse_blaster(std::string_view text) {
  BlasterSettings s;
  std::istringstream in{std::string(text)};
  std::string field;
  bool any = false;
  while (in >> field) {
    any = true;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
    std::string_view digits = std::string_view(field).substr(1);
    auto n = parse_number(digits, letter == 'A' ? 16 : 10);
    auto range = [&](std::uint32_t lo, std::uint32_t hi) { return n && *n >= lo && *n <= hi; };
    switch (letter) {
      case 'A':
        if (!range(0x200, 0x2F0)) return "A takes a port in hex from 200 to 2F0, not " + field;
        s.port = static_cast<std::uint16_t>(*n);
        break;
      case 'I':
        if (!range(2, 15)) return "I takes an IRQ from 2 to 15, not " + field;
        s.irq = static_cast<std::uint8_t>(*n);
        break;
      case 'D':
        if (!range(0, 3)) return "D takes an 8-bit DMA channel from 0 to 3, not " + field;
        s.dma8 = static_cast<std::uint8_t>(*n);
        break;
      case 'H':
        if (!range(0, 7)) return "H takes a DMA channel from 0 to 7, not " + field;
        s.dma16 = static_cast<std::uint8_t>(*n);
        break;
      case 'T':
        if (!range(1, 9)) return "T takes a card type from 1 to 9, not " + field;
        s.type = static_cast<std::uint8_t>(*n);
        break;
      case 'P':  // MIDI port and EMU settings: kept in the variable, not modelled
      case 'E':
        if (!n && !parse_number(digits, 16)) return "bad field " + field;
        break;
      default:
        return "unknown field " + field + " (A, I, D, H, T, P, E)";
    }
  }
  if (!any) return std::string("empty settings");
  return s;
}

std::variant<LaunchOptions, std::string> parse_options(const std::vector<std::string>& args) {
  LaunchOptions o;
  std::string key_text, mouse_text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {  // the rest is the program's own command line
      for (std::size_t j = i + 1; j < args.size(); ++j)
        o.command_line += (j > i + 1 ? " " : "") + args[j];
      break;
    }
    if (arg == "-h") arg = "--help";
    if (!arg.starts_with("--"))
      return "unexpected argument \"" + std::string(arg) + "\" (options start with --; see --help)";
    std::string_view body = arg.substr(2);
    std::size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    const OptionSpec* spec = find_option(name);
    if (spec == nullptr) return "unknown option --" + std::string(name) + " (see --help)";
    std::string value;
    if (spec->value.empty()) {
      if (eq != std::string_view::npos) return "--" + std::string(name) + " takes no value";
    } else if (eq != std::string_view::npos) {
      value = std::string(body.substr(eq + 1));
    } else if (i + 1 < args.size()) {
      value = args[++i];  // "--dir PATH" as well as "--dir=PATH"
    } else {
      return "--" + std::string(name) + " needs a value: " + std::string(spec->value);
    }
    if (auto e = apply(o, name, value, key_text, mouse_text)) return *e;
  }
  if (!o.blaster_given) {
    for (const SbName& s : SB_MODELS)
      if (s.model == o.sb) o.blaster = s.blaster;
    o.card = std::get<BlasterSettings>(parse_blaster(o.blaster));
  }
  if (!key_text.empty())
    if (auto e = parse_key_script(key_text, o.script)) return "--keys: " + *e;
  if (!mouse_text.empty())
    if (auto e = parse_mouse_script(mouse_text, o.script)) return "--mouse: " + *e;
  std::stable_sort(o.script.begin(), o.script.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.time < b.time; });
  return o;
}

std::string usage_text(const ProgramInfo& program) {
  std::ostringstream s;
  s << program.name << " - " << program.summary << "\n\n";
  s << "usage: " << program.name << " [OPTION]... [-- PROGRAM ARGUMENTS]\n\n";
  s << "Runs on a virtual PC shown in a window, a terminal or nowhere. Options:\n";
  for (const OptionSpec& o : OPTIONS) {
    // Appended piece by piece: GCC 12's -Wrestrict misfires on "literal" + string.
    std::string left = "  --";
    left += o.name;
    if (!o.value.empty()) {
      left += '=';
      left += o.value;
    }
    s << left << "\n      " << o.meaning;
    if (!o.default_text.empty()) s << " (default: " << o.default_text << ")";
    if (o.needs != 0 && (program.uses & o.needs) == 0)
      s << "; " << program.name << " does not use it";
    s << "\n";
  }
  s << "\nScripts: steps separated by ';' or new lines; every action happens at the script's\n"
       "time, which then moves on by the gap (50ms unless \"gap N\" says otherwise).\n"
       "  keys:  wait 500ms | wait 1.5s | gap 20ms | Up Down Left Right PgUp PgDn Home End\n"
       "         Ins Del Esc Enter Space Tab Backspace F1-F12 | x | \"text\" | Ctrl+X | Alt+X\n"
       "  mouse: wait ... | gap ... | move COL,ROW | move X,Y units |\n"
       "         buttons left|right|both|none | click [left|right]\n"
       "  e.g. --keys=\"wait 500ms; Down; Down; PgDn; wait 1s; Esc\"\n"
       "\nExit code: the program's own; 2 for a bad option; 3 when the program waits for input\n"
       "that can never come (a --clock=sim run, or --display=none without a script).\n";
  return s.str();
}
