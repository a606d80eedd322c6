// Script parsing and playback; the syntax is described in input_script.h.
#include "host/input_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "host/pc_keys.h"
#include "platform/chips/vga.h"
#include "platform/pc.h"
#include "platform/services/keyboard_bios.h"
#include "platform/services/mouse.h"

namespace {

// A cell is addressed by its top left unit, so the last cell, 80,25, lies at 632,192, inside the
// driver limits below.
constexpr std::uint16_t CELL_UNITS = 8;  // driver units per text cell
constexpr std::uint16_t MAX_DRIVER_X = 639, MAX_DRIVER_Y = 199;

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A step split into words; quoted text stays one word with its quotes removed.
struct Word {
  std::string text;
  // Kept because the quotes are gone from the text: a quoted "wait" is typed as four keys, not
  // read as a verb.
  bool quoted = false;
};

struct Step {
  // Counts from 1 over the steps that hold words, so "Up;;Down" has steps 1 and 2.
  int number = 0;
  // The step as written, without comments and with white space turned to blanks; used only in
  // error messages.
  std::string source;
  std::vector<Word> words;
};

// Cuts the script into steps and words in one pass over the characters, without judging what the
// words mean. It returns an error only for an unclosed quote; `steps` then keeps the steps
// finished before it.
std::optional<std::string> split_steps(std::string_view text, std::vector<Step>& steps) {
  Step current;
  std::string word;
  bool in_word = false;
  auto end_word = [&] {
    // Without the in_word test, runs of blanks would yield empty words. Quoted words are pushed
    // directly instead, so an empty pair of quotes still counts as a word.
    if (in_word) current.words.push_back({word, false});
    word.clear();
    in_word = false;
  };
  auto end_step = [&] {
    end_word();
    if (!current.words.empty()) {
      current.number = static_cast<int>(steps.size()) + 1;
      steps.push_back(current);
    }
    current = Step{};
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // An unquoted # starts a comment even in the middle of a word. The skip stops just before the
    // newline, so that the newline still ends the step, while a ";" inside the comment does not.
    if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == ';' || c == '\n') {
      end_step();
    } else if (c == '"') {
      // An opening quote also ends the word before it: ab"cd" gives the two words ab and cd.
      end_word();
      std::string quoted;
      std::size_t start = i;
      // The loop has no condition of its own: running out of text is an error, not a normal end.
      // Inside the quotes ";", "#" and newlines are plain text.
      for (++i;; ++i) {
        if (i >= text.size())
          return "step " + std::to_string(steps.size() + 1) + ": the text starting at " +
                 std::string(text.substr(start, 12)) + " has no closing quote";
        if (text[i] == '"') break;
        // A backslash is dropped only before a quote or another backslash; before anything else it
        // stays as a character of the text.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
          ++i;
        quoted += text[i];
      }
      current.source += std::string(text.substr(start, i + 1 - start));
      current.words.push_back({quoted, true});
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      end_word();
      current.source += ' ';
    } else {
      word += c;
      current.source += c;
      in_word = true;
    }
  }
  // The last step needs no separator after it.
  end_step();
  return std::nullopt;
}

std::string step_error(const Step& step, std::string_view what) {
  std::string source = step.source;
  while (!source.empty() && source.front() == ' ') source.erase(source.begin());
  while (!source.empty() && source.back() == ' ') source.pop_back();
  return "step " + std::to_string(step.number) + " (\"" + source + "\"): " + std::string(what);
}

// "500ms", "1.5s", or a number and its unit as two words.
std::optional<VirtualTime> parse_duration(const std::vector<Word>& words, std::size_t& at) {
  if (at >= words.size() || words[at].quoted) return std::nullopt;
  std::string text = lower(words[at].text);
  ++at;
  // Joins "500" and "ms" into "500ms" so that both spellings share the parsing below; the second
  // word is taken only after a bare number.
  if (at < words.size() && !words[at].quoted && (words[at].text == "ms" || words[at].text == "s") &&
      text.find_first_not_of("0123456789.") == std::string::npos)
    text += words[at++].text;
  if (text == "0") return 0;
  VirtualTime unit = 0;
  // "ms" has to be tested before "s", since "500ms" ends with both.
  if (text.size() > 2 && text.ends_with("ms")) {
    unit = NS_PER_MS;
    text.resize(text.size() - 2);
  } else if (text.size() > 1 && text.ends_with("s")) {
    unit = NS_PER_SECOND;
    text.resize(text.size() - 1);
  } else {
    return std::nullopt;
  }
  // Whole and fractional parts kept apart so that "0.1s" is exactly 100 ms.
  std::size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  // At most nine digits on either side of the point keep the products below within about 10^18
  // nanoseconds, and mean that from_chars cannot fail on the whole part.
  if ((whole.empty() && fraction.empty()) || fraction.size() > 9 ||
      whole.find_first_not_of("0123456789") != std::string::npos ||
      fraction.find_first_not_of("0123456789") != std::string::npos || whole.size() > 9)
    return std::nullopt;
  VirtualTime w = 0, f = 0, scale = 1;
  if (!whole.empty()) std::from_chars(whole.data(), whole.data() + whole.size(), w);
  // For "1.5s" f becomes 5 and scale 10, so the fraction adds 5 * 1 s / 10 = 500 ms. Leading zeros
  // count through scale: "0.05s" gives 5 and 100, hence 50 ms. Multiplying before dividing keeps
  // the integer result exact down to a nanosecond.
  for (char d : fraction) {
    f = f * 10 + static_cast<VirtualTime>(d - '0');
    scale *= 10;
  }
  return w * unit + f * unit / scale;
}

// "12,5" into two numbers.
bool parse_pair(std::string_view text, int& a, int& b) {
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  auto first = text.substr(0, comma), second = text.substr(comma + 1);
  auto r1 = std::from_chars(first.data(), first.data() + first.size(), a);
  auto r2 = std::from_chars(second.data(), second.data() + second.size(), b);
  return !first.empty() && !second.empty() && r1.ec == std::errc{} &&
         r1.ptr == first.data() + first.size() && r2.ec == std::errc{} &&
         r2.ptr == second.data() + second.size();
}

// The script's clock while it is parsed: `now` stamps the next action, `gap` is added after each
// one.
struct Timeline {
  VirtualTime now = 0;
  VirtualTime gap = DEFAULT_SCRIPT_GAP;

  // Moves the time on; a time past the limit stays just past it, so sums never wrap round.
  void advance(VirtualTime by) {
    // Compares with the time that is left instead of adding first. The parsers check too_late()
    // before each advance, so that remainder is not negative; landing exactly on the limit is
    // still allowed.
    now = by > MAX_SCRIPT_TIME - now ? MAX_SCRIPT_TIME + 1 : now + by;
  }
  bool too_late() const { return now > MAX_SCRIPT_TIME; }
};

std::string too_late_error(const Step& step) {
  return step_error(step, "the script runs past a day of virtual time");
}

// wait and gap, common to both kinds of script. Returns true when the step was one of them.
bool parse_timing(const Step& step, std::size_t& at, Timeline& t,
                  std::optional<std::string>& error) {
  // When the word is no timing verb, `at` stays put, so the caller can read the same word as an
  // action. A bad duration also returns true, so the caller must look at `error` before going on.
  const Word& w = step.words[at];
  if (w.quoted) return false;
  std::string verb = lower(w.text);
  if (verb != "wait" && verb != "gap") return false;
  ++at;
  auto d = parse_duration(step.words, at);
  if (!d) {
    error = step_error(step, verb + " needs a duration such as 500ms or 1.5s");
    return true;
  }
  if (verb == "wait")
    t.advance(*d);
  else
    t.gap = *d;
  // A wait past the limit is refused even when nothing follows it, whereas the gap after a last
  // action may cross the limit unnoticed.
  if (t.too_late()) error = too_late_error(step);
  return true;
}

}  // namespace

// Walks the words of each step, trying timing, quoted text, key names, single characters, then
// Ctrl+ and Alt+. Actions are appended to `out`, which is not cleared first and keeps what was
// already added if a later step fails.
std::optional<std::string> parse_key_script(std::string_view text, std::vector<ScriptAction>& out) {
  std::vector<Step> steps;
  if (auto e = split_steps(text, steps)) return e;
  Timeline t;
  // Stamps the key, then moves on by the gap: with the default gap, "Down; wait 1s; Esc" presses
  // Down at 0 and Esc at 1050 ms.
  auto press = [&](PcKey key) {
    ScriptAction a;
    a.time = t.now;
    a.kind = ScriptAction::Kind::key;
    a.key = key;
    out.push_back(a);
    t.advance(t.gap);
  };
  for (const Step& step : steps) {
    for (std::size_t at = 0; at < step.words.size();) {
      // An action is stamped with the time before it: one past the limit is refused.
      if (t.too_late()) return too_late_error(step);
      std::optional<std::string> error;
      if (parse_timing(step, at, t, error)) {
        if (error) return error;
        continue;
      }
      const Word& w = step.words[at++];
      if (w.quoted) {
        // The limit is checked again for each character, as one long text can cross it by its own
        // gaps.
        for (char c : w.text) {
          if (t.too_late()) return too_late_error(step);
          press(key_for_char(static_cast<unsigned char>(c)));
        }
        continue;
      }
      if (auto named = key_for_name(w.text)) {
        press(*named);
        continue;
      }
      if (w.text.size() == 1) {
        press(key_for_char(static_cast<unsigned char>(w.text[0])));
        continue;
      }
      std::string l = lower(w.text);
      // The prefix may be in any case, and exactly one character must follow it; "Ctrl+ab" falls
      // through to the unknown key error.
      if (l.size() == 6 && l.starts_with("ctrl+")) {
        if (auto k = key_for_ctrl(w.text[5])) {
          press(*k);
          continue;
        }
        return step_error(step, "Ctrl+ takes a letter");
      }
      if (l.size() == 5 && l.starts_with("alt+")) {
        if (auto k = key_for_alt(w.text[4])) {
          press(*k);
          continue;
        }
        return step_error(step, "Alt+ takes a letter or one of [ ] ; ' ` \\ , . /");
      }
      return step_error(step, "unknown key \"" + w.text +
                                  "\" (names: Up Down Left Right PgUp PgDn Home End Ins Del Esc "
                                  "Enter Space Tab Backspace F1-F12; one character; \"text\")");
    }
  }
  return std::nullopt;
}

// Each action carries the whole mouse state, so x, y and buttons live across steps: a click
// happens where the last move left the pointer, or at 0,0 before any move. Like the key parser, it
// appends to `out`.
std::optional<std::string> parse_mouse_script(std::string_view text,
                                              std::vector<ScriptAction>& out) {
  std::vector<Step> steps;
  if (auto e = split_steps(text, steps)) return e;
  Timeline t;
  std::uint16_t x = 0, y = 0;
  std::uint8_t buttons = 0;
  auto emit = [&] {
    ScriptAction a;
    a.time = t.now;
    a.kind = ScriptAction::Kind::mouse;
    a.x = x;
    a.y = y;
    a.buttons = buttons;
    out.push_back(a);
    t.advance(t.gap);
  };
  // "none" is a valid answer of 0, distinct from no answer for an unknown word; click has to
  // refuse both.
  auto button_set = [](std::string_view name) -> std::optional<std::uint8_t> {
    std::string l = lower(name);
    if (l == "left") return MOUSE_LEFT;
    if (l == "right") return MOUSE_RIGHT;
    if (l == "both") return MOUSE_LEFT | MOUSE_RIGHT;
    if (l == "none") return 0;
    return std::nullopt;
  };
  for (const Step& step : steps) {
    for (std::size_t at = 0; at < step.words.size();) {
      // An action is stamped with the time before it: one past the limit is refused.
      if (t.too_late()) return too_late_error(step);
      std::optional<std::string> error;
      if (parse_timing(step, at, t, error)) {
        if (error) return error;
        continue;
      }
      const Word& w = step.words[at++];
      // A quoted word becomes an empty verb and so ends in the unknown action error.
      std::string verb = w.quoted ? "" : lower(w.text);
      if (verb == "move") {
        int a = 0, b = 0;
        if (at >= step.words.size() || !parse_pair(step.words[at].text, a, b))
          return step_error(step, "move needs COL,ROW (text cells) or X,Y units");
        ++at;
        if (at < step.words.size() && lower(step.words[at].text) == "units") {
          ++at;
          if (a < 0 || b < 0 || a > MAX_DRIVER_X || b > MAX_DRIVER_Y)
            return step_error(step, "driver units run from 0,0 to 639,199");
          x = static_cast<std::uint16_t>(a);
          y = static_cast<std::uint16_t>(b);
        } else {
          if (a < 1 || b < 1 || a > TEXT_COLUMNS || b > TEXT_ROWS)
            return step_error(step, "text cells run from 1,1 to 80,25");
          // Cells count from 1 and units from 0: "move 40,12" gives x = 39 * 8 = 312 and y = 11 *
          // 8 = 88.
          x = static_cast<std::uint16_t>((a - 1) * CELL_UNITS);
          y = static_cast<std::uint16_t>((b - 1) * CELL_UNITS);
        }
        emit();
      } else if (verb == "buttons") {
        std::optional<std::uint8_t> set;
        // Replaces the whole set of held buttons, unlike click, which changes only its own.
        if (at < step.words.size()) set = button_set(step.words[at++].text);
        if (!set) return step_error(step, "buttons takes left, right, both or none");
        buttons = *set;
        emit();
      } else if (verb == "click") {
        std::uint8_t which = MOUSE_LEFT;
        // Any word after click in the same step must name a button, so a wait after it needs a
        // step of its own.
        if (at < step.words.size()) {
          auto set = button_set(step.words[at++].text);
          if (!set || *set == 0) return step_error(step, "click takes left, right or both");
          which = *set;
        }
        // Press and release touch only the clicked buttons: with left held, a right click goes
        // from left to both and back to left.
        buttons = static_cast<std::uint8_t>(buttons | which);
        emit();
        if (t.too_late()) return too_late_error(step);  // the release would come too late
        buttons = static_cast<std::uint8_t>(buttons & ~which);
        emit();
      } else {
        return step_error(
            step, "unknown mouse action \"" + w.text + "\" (move, buttons, click, wait, gap)");
      }
    }
  }
  return std::nullopt;
}

// An argument starting with "@" is taken as a file name; a script that begins with that character
// has to quote it. `text` is set only on success.
std::optional<std::string> read_script_argument(std::string_view argument, std::string& text) {
  if (!argument.starts_with("@")) {
    text = std::string(argument);
    return std::nullopt;
  }
  const std::string path(argument.substr(1));
  // Only a regular file of sane size: a device such as /dev/zero never ends, and a directory
  // would read as an empty script.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
    return "cannot read the script file " + path;
  if (!std::filesystem::is_regular_file(status))
    return "the script file " + path + " is not a regular file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read the script file " + path;
  // Room for one byte over the limit tells a file that is too large from one of exactly the limit,
  // without reading the rest.
  std::string content(MAX_SCRIPT_FILE_SIZE + 1, '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<std::size_t>(in.gcount()));
  if (content.size() > MAX_SCRIPT_FILE_SIZE)
    return "the script file " + path + " is larger than 1 MiB";
  text = std::move(content);
  return std::nullopt;
}

ScriptPlayer::ScriptPlayer(Pc& pc, std::vector<ScriptAction> actions)
    : pc_(pc), actions_(std::move(actions)) {
  // The sort is stable because actions may share a time: with gap 0 a click's press must stay
  // ahead of its release. It comes before the registration, as next_event() relies on the order.
  std::stable_sort(actions_.begin(), actions_.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.time < b.time; });
  events_ = pc.machine.add_device(this);
  pc.machine.add_input_source(this);
}

VirtualTime ScriptPlayer::next_event() const {
  return next_ < actions_.size() ? actions_[next_].time : NEVER;
}

void ScriptPlayer::on_event(VirtualTime when) {
  // Plays everything due by `when`, so actions with equal times go out in one call, in script
  // order. next_ only grows, and at the end next_event() answers NEVER.
  while (next_ < actions_.size() && actions_[next_].time <= when) {
    const ScriptAction& a = actions_[next_++];
    if (a.kind == ScriptAction::Kind::key)
      keyboard_press(pc_.keyboard_bios, a.key);
    else
      mouse_set_state(pc_.mouse.get(), a.x, a.y, a.buttons);
  }
}
