// Option parsing and the --help text; see options.h.
#include "host/options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/program_info.h"
#include "host/timed_dumps.h"
#include "platform/machine.h"
#include "platform/services/dos_clock.h"

namespace {

// The options being read: the record, and the scripts' text, whose steps are merged in time
// order once every option is in.
struct Parsing {
  // Choices and flags are handed just this record; parsers get the whole Parsing, so they can also
  // leave script text behind for later.
  LaunchOptions o;
  // Filled while options are read and turned into steps by parse_options after its loop; text that
  // is still empty there is skipped.
  std::string key_text, mouse_text;
};

// A value an option takes by name, and what choosing it sets. A word with a colon
// ("wav:FILE") takes whatever non-empty text follows the colon, which `take` is given.
struct Choice {
  // Without a colon the whole word must match. With one, just the part up to and including the
  // colon is compared, and the rest ("FILE") is a placeholder for --help and the errors.
  std::string word;
  // Called for a word without a colon, so it must be set there: calling an empty std::function
  // throws. A word with a colon may leave it null, since apply then calls `take` instead.
  std::function<void(LaunchOptions&)> set;
  std::function<void(LaunchOptions&, std::string_view)> take = nullptr;
};

// Reads a value that is no choice: nothing when it is taken, else the reason it is wrong.
using Parser = std::optional<std::string> (*)(Parsing&, std::string_view value);

// What --help says of an option.
struct Help {
  // A view, not a copy: the text must outlive the row, which the string literals in option_rows
  // do.
  std::string_view meaning;
  // An owning string, because some defaults are put together at run time, such as the list from
  // usual_blaster_lines. Empty leaves the "(default: ...)" part out of --help, as for --help
  // itself.
  std::string default_text;
  // Affects the help text alone: usage_text adds a note when the program has none of these bits,
  // while parse_options accepts the option all the same.
  unsigned needs = 0;  // ProgramUses bits; 0 for options every program uses
};

// One option: its name, what it takes and its help, for parsing, for the errors and for
// --help. A flag takes no value; any other option takes one of its choices, else what its
// parser reads.
struct OptionRow {
  // Without the leading dashes; find_option compares it whole.
  std::string_view name;
  // Being set is what marks the row as a flag: parse_options then refuses a value, apply calls
  // this and looks no further, and --help prints the bare name.
  std::function<void(LaunchOptions&)> flag;
  // Tried in order and before the parser, so a value that matches a choice does not reach `parse`.
  std::vector<Choice> choices;
  std::string_view shape;  // the parser's value in --help, beside any choices ("SCRIPT")
  // Null where the choices are all there is; apply then answers an unmatched value with
  // expected_choices.
  Parser parse = nullptr;
  Help help;
  bool quotes_value = true;  // an error repeats the value; not a whole script's
};

// This helper and the three after it fill OptionRow by position, so the order of its fields and
// these lists must change together.
OptionRow flag(std::string_view name, std::function<void(LaunchOptions&)> set, Help help) {
  return {name, std::move(set), {}, {}, nullptr, std::move(help)};
}
// Without a parser, the choices must not be empty, or the error would read "expected " with
// nothing after it.
OptionRow one_of(std::string_view name, std::vector<Choice> choices, Help help) {
  return {name, nullptr, std::move(choices), {}, nullptr, std::move(help)};
}
// The parser sees each value as it stands, the empty one of "--name=" included, and has to refuse
// what it cannot use.
OptionRow value(std::string_view name, std::string_view shape, Parser parse, Help help) {
  return {name, nullptr, {}, shape, parse, std::move(help)};
}
// A script, or @FILE: its errors name the option, not the whole script.
OptionRow script(std::string_view name, std::vector<Choice> choices, Parser parse, Help help) {
  // The closing false is quotes_value: a bad script gives "--keys: reason" rather than repeating a
  // text that may run over many lines.
  return {name, nullptr, std::move(choices), "SCRIPT", parse, std::move(help), false};
}

// "a|b|c": what --help and a missing value show.
std::string value_text(const OptionRow& row) {
  // The shape goes first, then the choices, so mouse reads "SCRIPT|none" and audio, which has no
  // shape, "device|none|wav:FILE".
  std::string text(row.shape);
  for (const Choice& c : row.choices) {
    if (!text.empty()) text += '|';
    text += c.word;
  }
  return text;
}

// "expected a, b or c": the error of a value that is none of the choices.
std::string expected_choices(const OptionRow& row) {
  std::string text = "expected ";
  for (std::size_t i = 0; i < row.choices.size(); ++i) {
    // The last word is joined with " or " and the ones between with a comma: "expected real or
    // sim", "expected window, terminal or none".
    if (i > 0) text += i + 1 == row.choices.size() ? " or " : ", ";
    text += row.choices[i].word;
  }
  return text;
}

// Reads an unsigned 32-bit number that fills the whole text. from_chars takes no sign, no leading
// space and no "0x", and reports a number too large for 32 bits as an error; all of these come
// back as nullopt, and so does an empty text.
std::optional<std::uint32_t> parse_number(std::string_view text, int base = 10) {
  std::uint32_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
  // The end pointer has to reach the end of the text, else "12k" would pass as 12.
  if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}

// YYYY-MM-DDTHH:MM:SS within what DOS can hold.
std::optional<std::int64_t> parse_date_time(std::string_view t) {
  // The length is tested first, so that the fixed positions after it exist. A space is taken in
  // place of the T as well.
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') ||
      t[13] != ':' || t[16] != ':')
    return std::nullopt;
  // parse_number accepts digits alone, so a field such as "-1" or " 7" fails here and not in the
  // range test below.
  auto field = [&](std::size_t at, std::size_t n) { return parse_number(t.substr(at, n)); };
  auto y = field(0, 4), mo = field(5, 2), d = field(8, 2);
  auto h = field(11, 2), mi = field(14, 2), s = field(17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  // February is given 29 days; the 29th in a year that is not a leap year is refused separately
  // below.
  static constexpr std::array<unsigned, 12> MONTH_DAYS = {31, 29, 31, 30, 31, 30,
                                                          31, 31, 30, 31, 30, 31};
  bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  // The month must be tested before MONTH_DAYS is indexed with it: month 0 or 13 ends the
  // condition early and would otherwise read outside the table. 2023-02-29 passes the table's 29
  // days and is caught by the leap test.
  if (*y < 1980 || *y > 2099 || *mo < 1 || *mo > 12 || *d < 1 || *d > MONTH_DAYS[*mo - 1] ||
      (*mo == 2 && *d == 29 && !leap) || *h > 23 || *mi > 59 || *s > 59)
    return std::nullopt;
  // Whole days become seconds and the time of day is added: 01:02:03 adds 3600 + 120 + 3 = 3723.
  return days_from_civil(*y, *mo, *d) * 86400 + *h * 3600 + *mi * 60 + *s;
}

// A number within [low, high], else the reason.
std::optional<std::string> take_number(std::string_view value, std::uint32_t low,
                                       std::uint32_t high, std::uint32_t& out,
                                       std::string_view reason) {
  // Both bounds are included, and `out` is written just on success, so a refused value leaves the
  // earlier setting as it was.
  auto n = parse_number(value);
  if (!n || *n < low || *n > high) return std::string(reason);
  out = *n;
  return std::nullopt;
}

// Tests for an empty name and no more; nothing is opened or created while options are read.
std::optional<std::string> take_file_name(std::string_view value, std::string& out) {
  if (value.empty()) return "expected a file name";
  out = std::string(value);
  return std::nullopt;
}

// The card's usual BLASTER lines, the newest card first, as --help states the default.
std::string usual_blaster_lines() {
  // Walks the models from last to first, which relies on SB_MODELS being ordered from oldest to
  // newest. The parts read "LINE for NAME", joined by commas.
  std::string text = "the chosen card's usual line: ";
  for (auto model = SB_MODELS.rbegin(); model != SB_MODELS.rend(); ++model) {
    if (model != SB_MODELS.rbegin()) text += ", ";
    text += model->blaster;
    text += " for ";
    text += model->name;
  }
  return text;
}

// An explicit --audio, even device, is heard in a sim run too.
void choose_audio(LaunchOptions& o, AudioKind kind) {
  // All the audio choices go through here, so that the kind and the mark that it was chosen are
  // set together.
  o.audio = kind;
  o.audio_given = true;
}

// --sb: no card, or one of the card's models.
std::vector<Choice> card_choices() {
  // A null model stands for no card; parse_options then falls back on DEFAULT_BLASTER for the
  // settings.
  std::vector<Choice> choices = {{"none", [](LaunchOptions& o) { o.sb = nullptr; }}};
  // The lambda keeps a reference to the model in SB_MODELS itself, and o.sb becomes a pointer to
  // it. Looping by value here would leave both pointing at a variable that is gone.
  for (const SbModel& model : SB_MODELS)
    choices.push_back({std::string(model.name), [&model](LaunchOptions& o) { o.sb = &model; }});
  return choices;
}

// The one table behind parsing, errors and --help, whose order is the order of the help text. It
// is built at the first call and kept until the process ends, so the row pointers from find_option
// stay valid.
const std::vector<OptionRow>& option_rows() {
  static const std::vector<OptionRow> rows = {
      flag("help", [](LaunchOptions& o) { o.help = true; }, {"show this text and end", ""}),
      one_of("display",
             {{"window", [](LaunchOptions& o) { o.display = DisplayKind::window; }},
              {"terminal", [](LaunchOptions& o) { o.display = DisplayKind::terminal; }},
              {"none", [](LaunchOptions& o) { o.display = DisplayKind::none; }}},
             {"where the screen is shown",
              "window when a display is there, else terminal on a TTY, else none"}),
      one_of("aspect",
             {{"crt", [](LaunchOptions& o) { o.window.aspect = Aspect::crt; }},
              {"square", [](LaunchOptions& o) { o.window.aspect = Aspect::square; }}},
             {"window: the 4:3 shape of a CRT, or square pixels", "crt"}),
      value("scale", "N",
            [](Parsing& p, std::string_view v) -> std::optional<std::string> {
              // A local number stands between, because take_number writes an unsigned 32-bit value
              // and the window's scale is stored as an int.
              std::uint32_t n = 0;
              if (auto e = take_number(v, 1, MAX_SCALE, n, "expected a whole number 1-16"))
                return e;
              p.o.window.scale = static_cast<int>(n);
              return std::nullopt;
            },
            {"window: whole scaling factor, 1-16, where it fits the screen",
             "the largest that fits"}),
      flag("fullscreen", [](LaunchOptions& o) { o.window.fullscreen = true; },
           {"window: start fullscreen (Alt+Enter or F11 toggles)", "off"}),
      one_of("fit",
             {{"integer", [](LaunchOptions& o) { o.window.smooth = false; }},
              {"smooth", [](LaunchOptions& o) { o.window.smooth = true; }}},
             {"window: scale the picture by whole factors only, or fill the window or screen "
              "smoothly",
              "integer (smooth below two)"}),
      one_of("renderer",
             {{"auto", [](LaunchOptions& o) { o.window.renderer = WindowRenderer::automatic; }},
              {"gpu", [](LaunchOptions& o) { o.window.renderer = WindowRenderer::gpu; }},
              {"software", [](LaunchOptions& o) { o.window.renderer = WindowRenderer::software; }}},
             {"window: scale on the graphics processor, or paint on the CPU",
              "auto: the GPU where OpenGL names a real one"}),
      one_of(
          "colors",
          {{"auto", [](LaunchOptions& o) { o.terminal_colours = TerminalColours::automatic; }},
           {"truecolor", [](LaunchOptions& o) { o.terminal_colours = TerminalColours::truecolor; }},
           {"256", [](LaunchOptions& o) { o.terminal_colours = TerminalColours::palette256; }},
           {"16", [](LaunchOptions& o) { o.terminal_colours = TerminalColours::ansi16; }}},
          {"terminal: 24-bit colours, the nearest of xterm's 256, or the nearest of the ANSI 16",
           "auto: truecolor when COLORTERM says so, 256 when TERM does, else 16"}),
      flag("exit-at-end", [](LaunchOptions& o) { o.exit_at_end = true; },
           {"close the window or leave the terminal as soon as the program ends",
            "off: the last screen stays until a key or a click, unless it is black"}),
      one_of("audio",
             {{"device", [](LaunchOptions& o) { choose_audio(o, AudioKind::device); }},
              {"none", [](LaunchOptions& o) { choose_audio(o, AudioKind::none); }},
              {"wav:FILE", nullptr,
               [](LaunchOptions& o, std::string_view file) {
                 choose_audio(o, AudioKind::wav);
                 o.wav_path = std::string(file);
               }}},
             {"where the sound card's output goes",
              "device (none with --clock=sim, or when no device opens)", USES_SOUND}),
      one_of("clock",
             {{"real", [](LaunchOptions& o) { o.clock = ClockKind::real; }},
              {"sim", [](LaunchOptions& o) { o.clock = ClockKind::sim; }}},
             {"real time, or simulated time (deterministic, as fast as possible)", "real"}),
      value("dir", "PATH",
            [](Parsing& p, std::string_view v) -> std::optional<std::string> {
              // With an error code, is_directory does not throw when the path cannot be looked up;
              // it returns false, and the answer is "no such folder" as for a missing one.
              std::error_code ec;
              if (v.empty() || !std::filesystem::is_directory(std::string(v), ec))
                return "no such folder";
              p.o.dir = std::string(v);
              p.o.dir_given = true;
              return std::nullopt;
            },
            {"the host folder that is the DOS current directory", "the current one"}),
      one_of("sb", card_choices(),
             {"the Sound Blaster's DSP version (none: no card)", std::string(DEFAULT_SB_MODEL.name),
              USES_SOUND}),
      value("blaster", "SETTINGS",
            [](Parsing& p, std::string_view v) -> std::optional<std::string> {
              // The result holds either the settings or the reason as a string. dump-at and fossil
              // below read their values in the same way.
              auto parsed = parse_blaster(v);
              if (auto* e = std::get_if<std::string>(&parsed)) return *e;
              p.o.card = std::get<BlasterSettings>(parsed);
              // The text is kept as typed beside the parsed settings. The mark set next stops
              // parse_options from putting the model's usual line over both.
              p.o.blaster = std::string(v);
              p.o.blaster_given = true;
              return std::nullopt;
            },
            {"the card's settings; also BLASTER unless the host sets it", usual_blaster_lines(),
             USES_SOUND}),
      value("ems", "KIB",
            [](Parsing& p, std::string_view v) -> std::optional<std::string> {
              auto n = parse_number(v);
              // 0 passes as a multiple of 16 and means no driver; 100 fails, as 100 % 16 is 4. The
              // check for a missing number must stay first, since the others read it.
              if (!n || *n > MAX_EMS_KIB || *n % 16 != 0)
                return "expected KiB as a multiple of 16 from 0 to 32768";
              p.o.ems_kib = *n;
              return std::nullopt;
            },
            {"expanded memory in KiB, a multiple of 16 up to 32768 (0: no EMS driver)", "4096",
             USES_EMS}),
      value("mem", "KIB",
            [](Parsing& p, std::string_view v) {
              // Writes straight into the record, which take_number leaves alone when the value is
              // refused.
              return take_number(v, 0, MAX_HEAP_KIB, p.o.heap_kib, "expected KiB from 0 to 576");
            },
            {"conventional memory for the program heap in KiB, up to 576", "512"}),
      script("keys", {},
             [](Parsing& p, std::string_view v) { return read_script_argument(v, p.key_text); },
             {"scripted keys at virtual times, or @FILE", "none", USES_KEYBOARD}),
      script("mouse", {{"none", [](LaunchOptions& o) { o.mouse_driver = false; }}},
             [](Parsing& p, std::string_view v) { return read_script_argument(v, p.mouse_text); },
             {"scripted mouse at virtual times, or @FILE; none: no mouse driver",
              "a driver, no script", USES_MOUSE}),
      value("dump-screen", "FILE.png",
            [](Parsing& p, std::string_view v) { return take_file_name(v, p.o.dump_screen); },
            {"write the screen as it looks at exit", "none"}),
      value("dump-cells", "FILE.bin",
            [](Parsing& p, std::string_view v) { return take_file_name(v, p.o.dump_cells); },
            {"write the screen memory at exit: 4000 bytes of text cells, or in mode 13h the "
             "64000 pixels and the 768 bytes of the DAC",
             "none"}),
      value("dump-at", "TIME,...",
            [](Parsing& p, std::string_view v) -> std::optional<std::string> {
              auto parsed = parse_dump_times(v);
              if (auto* e = std::get_if<std::string>(&parsed)) return *e;
              // The list is replaced, not added to: a second --dump-at drops the times of the
              // first.
              p.o.dump_times = std::get<std::vector<VirtualTime>>(parsed);
              return std::nullopt;
            },
            {"also write the dumps at these virtual times (2s,500ms), each file named after its "
             "moment (FILE-2000ms.bin)",
             "at exit only"}),
      // parse_fossil's own words: each kind of link has its own address to read.
      value("fossil", "listen:ADDR:PORT|fd:N|stdio|none",
            [](Parsing& p, std::string_view v) -> std::optional<std::string> {
              auto parsed = parse_fossil(v);
              if (auto* e = std::get_if<std::string>(&parsed)) return *e;
              p.o.fossil = std::get<FossilSpec>(parsed);
              p.o.fossil_given = true;
              return std::nullopt;
            },
            {"the caller on COM1 behind the FOSSIL driver: wait for one telnet caller, take a "
             "connected socket from a BBS host, or use standard input and output (telnet if a "
             "socket, else raw); none: no FOSSIL driver",
             "none", USES_SERIAL}),
      value(
          "date-time", "YYYY-MM-DDTHH:MM:SS",
          [](Parsing& p, std::string_view v) -> std::optional<std::string> {
            auto t = parse_date_time(v);
            if (!t) return "expected YYYY-MM-DDTHH:MM:SS, years 1980-2099";
            p.o.date_time = *t;
            return std::nullopt;
          },
          {"start the DOS date and time here; they run on with virtual time", "the host's clock"}),
      flag("desqview", [](LaunchOptions& o) { o.desqview = true; },
           {"DESQview is present: its version, its shadow screen and giving up the time slice "
            "answer",
            "absent"}),
  };
  return rows;
}

// Names must match exactly, with no abbreviations and no folding of case; null means there is no
// such option.
const OptionRow* find_option(std::string_view name) {
  for (const OptionRow& row : option_rows())
    if (row.name == name) return &row;
  return nullptr;
}

// Applies one option's value; returns the error line or nothing.
std::optional<std::string> apply(Parsing& p, const OptionRow& row, std::string_view value) {
  // The value is ignored for a flag, as parse_options has already refused a flag written with "=".
  if (row.flag) {
    row.flag(p.o);
    return std::nullopt;
  }
  // Going through the choices first is what keeps "--mouse=none" from being read as a script: it
  // turns the driver off and returns before the parser is asked.
  for (const Choice& c : row.choices) {
    std::size_t colon = c.word.find(':');
    if (colon == std::string::npos) {
      if (value != c.word) continue;
      c.set(p.o);
    } else {
      // The colon belongs to the prefix: for "wav:FILE" it is "wav:", so "wav:out.wav" hands
      // "out.wav" to `take`.
      std::string_view prefix = std::string_view(c.word).substr(0, colon + 1);
      // A bare "wav:" is as long as the prefix, so it counts as no match and ends in the "expected
      // device, none or wav:FILE" error.
      if (!value.starts_with(prefix) || value.size() == prefix.size()) continue;
      c.take(p.o, value.substr(prefix.size()));
    }
    return std::nullopt;
  }
  std::optional<std::string> reason =
      row.parse != nullptr ? row.parse(p, value) : expected_choices(row);
  if (!reason) return std::nullopt;
  // Appended piece by piece: GCC 12's -Wrestrict misfires on "literal" + string.
  std::string line = "--";
  // Gives for example "--scale=20: expected a whole number 1-16", or "--keys: " and the reason for
  // a script.
  line += row.name;
  if (row.quotes_value) {
    line += '=';
    line += value;
  }
  line += ": ";
  line += *reason;
  return line;
}

}  // namespace

// Reads fields parted by white space, in any order and either case. A letter that is absent keeps
// the default of BlasterSettings, a repeated one takes its last value, and the first bad field
// ends the reading with its error.
std::variant<BlasterSettings, std::string> parse_blaster(std::string_view text) {
  BlasterSettings s;
  std::istringstream in{std::string(text)};
  std::string field;
  bool any = false;
  while (in >> field) {
    any = true;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold. The field has at least one character, as >> does not deliver an empty
    // word.
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(field[0])));
    std::string_view digits = std::string_view(field).substr(1);
    // Only the port is written in hex: "A220" gives 0x220, which is 544, while "I10" is IRQ 10. A
    // letter alone leaves no digits and so no number.
    auto n = parse_number(digits, letter == 'A' ? 16 : 10);
    // False also when no number was read, so the cases below may use *n once this has passed.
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
        // Decimal is tried first and hex second, just to see that the field is a number; the
        // settings do not change.
        if (!n && !parse_number(digits, 16)) return "bad field " + field;
        break;
      default:
        return "unknown field " + field + " (A, I, D, H, T, P, E)";
    }
  }
  // Text that is empty or all white space has no field to complain about in the loop, so it is
  // refused here.
  if (!any) return std::string("empty settings");
  return s;
}

// Reads the arguments from left to right and returns the first error in place of the options. What
// depends on several options (the card's line, the merged scripts) waits until the loop is over,
// so that --sb and --blaster, or --keys and --mouse, may come in either order.
std::variant<LaunchOptions, std::string> parse_options(const std::vector<std::string>& args) {
  Parsing p;
  LaunchOptions& o = p.o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") {  // the rest is the program's own command line
      // The arguments are joined with single spaces, and none goes in front of the first: "-- a b"
      // gives "a b". The + 1 in the check below counts one character beyond the text against
      // COMMAND_TAIL_MAX.
      for (std::size_t j = i + 1; j < args.size(); ++j)
        o.command_line += (j > i + 1 ? " " : "") + args[j];
      // DOS would cut a longer tail short, and a door would then take a drop file or log
      // path cut at some letter: refuse it whole instead.
      if (o.command_line.size() + 1 > COMMAND_TAIL_MAX)
        return "the program's command line after -- has " + std::to_string(o.command_line.size()) +
               " characters; DOS hands a program at most " + std::to_string(COMMAND_TAIL_MAX - 1) +
               " (shorten its paths, or run it from the folder)";
      // Leaves the option loop but not the function: the card's line and the scripts are still
      // worked out below.
      break;
    }
    if (arg == "-h") arg = "--help";
    if (!arg.starts_with("--"))
      return "unexpected argument \"" + std::string(arg) + "\" (options start with --; see --help)";
    std::string_view body = arg.substr(2);
    // Splits at the first "=", so a value may hold more of them. Without one, eq is npos and
    // substr takes the whole body as the name.
    std::size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    const OptionRow* row = find_option(name);
    if (row == nullptr) return "unknown option --" + std::string(name) + " (see --help)";
    std::string value;
    if (row->flag) {
      if (eq != std::string_view::npos) return "--" + std::string(name) + " takes no value";
    } else if (eq != std::string_view::npos) {
      value = std::string(body.substr(eq + 1));
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, even when it starts with "--", and the
      // increment keeps the loop from reading it again as an option.
      value = args[++i];  // "--dir PATH" as well as "--dir=PATH"
    } else {
      return "--" + std::string(name) + " needs a value: " + value_text(*row);
    }
    if (auto e = apply(p, *row, value)) return *e;
  }
  // Has to wait for the end of the loop, since the line depends on the card finally chosen: the
  // model's own line, or DEFAULT_BLASTER with no card.
  if (!o.blaster_given) {
    o.blaster = std::string(o.sb != nullptr ? o.sb->blaster : DEFAULT_BLASTER);
    // std::get throws if parse_blaster returned an error, so DEFAULT_BLASTER and the line of each
    // model in SB_MODELS must be ones it accepts.
    o.card = std::get<BlasterSettings>(parse_blaster(o.blaster));
  }
  // Errors inside a script come to light here, after all the options were read, so a bad option
  // later on the command line is reported first.
  if (!p.key_text.empty())
    if (auto e = parse_key_script(p.key_text, o.script)) return "--keys: " + *e;
  if (!p.mouse_text.empty())
    if (auto e = parse_mouse_script(p.mouse_text, o.script)) return "--mouse: " + *e;
  // The two scripts are parsed one after the other, so their steps need sorting by time. The sort
  // is stable: steps with the same time keep the order they had in the list.
  std::stable_sort(o.script.begin(), o.script.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.time < b.time; });
  return o;
}

// Lists every option for every program, from the same rows that parse_options reads, so a new row
// shows up here by itself.
std::string usage_text(const ProgramInfo& program) {
  std::ostringstream s;
  s << program.name << " - " << program.summary << "\n\n";
  s << "usage: " << program.name << " [OPTION]... [-- PROGRAM ARGUMENTS]\n\n";
  s << "Runs on a virtual PC shown in a window, a terminal or nowhere. Options:\n";
  for (const OptionRow& o : option_rows()) {
    // Appended piece by piece: GCC 12's -Wrestrict misfires on "literal" + string.
    std::string left = "  --";
    left += o.name;
    // Gives "--clock=real|sim" for an option with a value and just "--fullscreen" for a flag.
    if (!o.flag) {
      left += '=';
      left += value_text(o);
    }
    s << left << "\n      " << o.help.meaning;
    if (!o.help.default_text.empty()) s << " (default: " << o.help.default_text << ")";
    // The note appears when the program has none of the needed bits; options with needs 0 do not
    // get it.
    if (o.help.needs != 0 && (program.uses & o.help.needs) == 0)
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
