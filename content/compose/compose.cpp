// The composition tool: turns a readable score (instruments with synthesis parameters, tracks
// written as tracker rows, patterns that put tracks on channels, the order list) into an S3M
// module.   compose SCORE OUT.s3m
//
// Score lines ('#' at the start of a word starts a comment):
//   title "text" | speed N | tempo N | global N | channels N | panning P0 P1 ... (0..15)
//   instrument NAME TYPE key=value ...          (types and keys: see synth.h)
//   track NAME [ins=NAME]                       then row tokens on the following lines:
//     .                 an empty row            |    a bar line (ignored)
//     [ tokens ]*N      the tokens N times
//     C-4:ins:v40:G20   a cell: note (C-4, C#4, ^^ = off), instrument, vNN volume, effect
//                       letter with two hex digits; any field may be left out (":D04")
//   pattern NAME = TRACK TRACK+12 A&B - ...      one track per channel, '-' none, +/-N transposes,
//                                               A&B lays two tracks on one channel (a row may
//                                               fill a field in one of them only)
//   order NAME NAME ...
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content/compose/s3m_writer.h"
#include "content/compose/synth.h"

namespace {
// Turns a text score into an S3mSong in one pass and saves it as a module. main hands the open
// score to Score::parse, which picks a handler by the first word of a line; while a track is open,
// lines with any other first word are rows for it. Names are looked up in maps that earlier lines
// filled, so instruments come before the tracks that use them, tracks before patterns and patterns
// before the order list. A mistake in the score travels as a ScoreError up to main, which prints
// it with file and line; the output file is opened after parsing has succeeded.
struct ScoreError {
  int line;
  std::string message;
};

struct Track {
  std::vector<S3mCell> rows;
  int line = 0;
};

class Score {
 public:
  S3mSong song;

  // Fills `song`, or throws at the first mistake and leaves it partly filled. Keyword lines other
  // than `track` set track_ back to null, so rows that follow them are refused until another track
  // opens.
  void parse(std::istream& in) {
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      line_ = number;
      // A comment starts at a '#' that opens a word (sharps such as G#4 sit inside one).
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) {
          text.erase(i);
          break;
        }
      }
      std::istringstream words(text);
      std::string keyword;
      // A blank or comment-only line ends here with track_ untouched, so it may stand between the
      // rows of a track.
      if (!(words >> keyword)) continue;
      if (keyword == "title") {
        const auto open = text.find('"'), close = text.rfind('"');
        // With a single quote mark find and rfind meet at the same place, so close == open means
        // the text was never closed.
        if (open == std::string::npos || close == open) fail("title wants a quoted text");
        song.name = text.substr(open + 1, close - open - 1);
        track_ = nullptr;
      } else if (keyword == "speed" || keyword == "tempo" || keyword == "global" ||
                 keyword == "channels") {
        const int v = number_word(words, 0, 255);
        if (keyword == "speed") song.initial_speed = static_cast<std::uint8_t>(v);
        if (keyword == "tempo") song.initial_tempo = static_cast<std::uint8_t>(v);
        if (keyword == "global") song.global_volume = static_cast<std::uint8_t>(v);
        if (keyword == "channels") channels_ = v;
        track_ = nullptr;
      } else if (keyword == "panning") {
        std::array<std::uint8_t, S3M_CHANNELS> table{};
        for (int ch = 0; ch < S3M_CHANNELS && words.peek() != EOF; ++ch) {
          std::string w;
          if (!(words >> w)) break;
          // Bit 5 marks the entry as set in the S3M panning table: position 7 is stored as 27h.
          // Channels the line leaves out stay 0, without the mark.
          table[ch] = static_cast<std::uint8_t>(0x20 | to_int(w, 0, 15));
        }
        song.panning = table;
        track_ = nullptr;
      } else if (keyword == "instrument") {
        instrument(words);
        track_ = nullptr;
      } else if (keyword == "track") {
        std::string name, option;
        if (!(words >> name)) fail("track wants a name");
        if (tracks_.count(name)) fail("track \"" + name + "\" is defined twice");
        // operator[] creates the empty track. std::map keeps its elements in place as others are
        // added, so the pointer holds while row lines append through it.
        track_ = &tracks_[name];
        track_->line = line_;
        // Reset first, so a track without ins= does not inherit the instrument of the track before
        // it.
        default_instrument_ = 0;
        while (words >> option) {
          if (option.rfind("ins=", 0) != 0) fail("unknown track option " + option);
          default_instrument_ = instrument_number(option.substr(4));
        }
      } else if (keyword == "pattern") {
        pattern(words);
        track_ = nullptr;
      } else if (keyword == "order") {
        std::string name;
        while (words >> name) {
          auto it = pattern_numbers_.find(name);
          if (it == pattern_numbers_.end()) fail("no pattern \"" + name + "\"");
          song.orders.push_back(static_cast<std::uint8_t>(it->second));
        }
        track_ = nullptr;
      } else if (track_ != nullptr) {
        // The line is split afresh because `words` has already given up its first token as the
        // keyword, and here that token is a row.
        std::istringstream row_words(text);
        std::vector<std::string> tokens;
        std::string t;
        while (row_words >> t) tokens.push_back(t);
        std::size_t at = 0;
        rows(tokens, at, track_->rows, false);
        // Checked after each line, so the error names the line that went over. lay_track relies on
        // this limit when it indexes the 64 rows of the grid.
        if (track_->rows.size() > S3M_ROWS) fail("the track is longer than 64 rows");
      } else {
        fail("unknown keyword \"" + keyword + "\"");
      }
    }
    // A missing order list shows only at the end of the score, so the last line read is the one
    // reported.
    if (song.orders.empty()) throw ScoreError{number, "the score has no order list"};
    song.channel_settings.fill(255);
    for (int ch = 0; ch < channels_; ++ch) {
      // Even channels take the left settings 0..7, odd ones the right settings 8..15, wrapping
      // after 16 channels: 0, 1, 2, 3 become 0, 8, 1, 9, and channel 16 is 0 again. Channels from
      // channels_ on keep 255, disabled.
      song.channel_settings[ch] = static_cast<std::uint8_t>(ch % 2 ? 8 + ch / 2 % 8 : ch / 2 % 8);
    }
  }

 private:
  [[noreturn]] void fail(const std::string& message) const { throw ScoreError{line_, message}; }

  // Accepts a word only if the whole of it is a number within lo..hi. Base 0 lets the prefix
  // decide: 0x10 is 16 and 010 is 8. What stoi throws for a non-number or an overflow is
  // swallowed, so both end in the same message as a value out of range.
  int to_int(const std::string& w, int lo, int hi) const {
    try {
      std::size_t used = 0;
      const int v = std::stoi(w, &used, 0);
      if (used == w.size() && v >= lo && v <= hi) return v;
    } catch (...) {
    }
    fail("\"" + w + "\" is not a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  int number_word(std::istringstream& words, int lo, int hi) const {
    std::string w;
    if (!(words >> w)) fail("a number is missing");
    return to_int(w, lo, hi);
  }

  std::uint8_t instrument_number(const std::string& name) const {
    auto it = instrument_numbers_.find(name);
    if (it == instrument_numbers_.end()) fail("no instrument \"" + name + "\"");
    return it->second;
  }

  // Reads the key=value pairs into a map, where a key given twice keeps its last value, and leaves
  // it to synthesise to reject unknown types and keys.
  void instrument(std::istringstream& words) {
    std::string name, type, kv;
    if (!(words >> name >> type)) fail("instrument wants a name and a type");
    SynthParams params;
    while (words >> kv) {
      const auto eq = kv.find('=');
      if (eq == std::string::npos) fail("expected key=value, got " + kv);
      try {
        params[kv.substr(0, eq)] = std::stod(kv.substr(eq + 1));
      } catch (...) {
        fail("bad value in " + kv);
      }
    }
    std::string error;
    S3mSampleData s = synthesise(name, type, params, error);
    if (!error.empty()) fail(error);
    song.instruments.push_back(std::move(s));
    // The size after the push is the 1-based number the cells store, which keeps 0 free for "no
    // instrument".
    instrument_numbers_[name] = static_cast<std::uint8_t>(song.instruments.size());
  }

  static bool is_note(const std::string& f) {
    return f == "^^" ||
           (f.size() == 3 && f[0] >= 'A' && f[0] <= 'G' && (f[1] == '-' || f[1] == '#') &&
            std::isdigit(static_cast<unsigned char>(f[2])));
  }
  // Expects text that is_note has accepted, since it reads f[2] as a digit unchecked.
  std::uint8_t note_value(const std::string& f) const {
    if (f == "^^") return S3M_NOTE_OFF;
    static const std::string NAMES = "C-C#D-D#E-F-F#G-G#A-A#B-";
    // Each name fills two characters, so half the offset is the semitone: G# is found at 16,
    // semitone 8, and G#5 becomes 58h. E# and B# are not in the list and fail.
    const auto at = NAMES.find(f.substr(0, 2));
    if (at == std::string::npos || at % 2) fail("bad note " + f);
    return static_cast<std::uint8_t>((f[2] - '0') << 4 | at / 2);
  }

  // Tells the fields apart by their form, not their position, except that a note must come first.
  // An instrument name is the last guess, so one that looks like a volume (v1) or an effect (B12)
  // cannot be reached from a cell.
  S3mCell cell(const std::string& token) const {
    S3mCell c;
    std::vector<std::string> fields;
    std::string f;
    std::istringstream parts(token);
    while (std::getline(parts, f, ':')) fields.push_back(f);
    bool explicit_instrument = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::string& x = fields[i];
      if (x.empty()) continue;
      if (i == 0 && is_note(x)) {
        c.note = note_value(x);
      } else if (x[0] == 'v' && x.size() > 1 && std::isdigit(static_cast<unsigned char>(x[1]))) {
        c.volume = static_cast<std::uint8_t>(to_int(x.substr(1), 0, 64));
      } else if (x.size() == 3 && std::isupper(static_cast<unsigned char>(x[0])) &&
                 std::isxdigit(static_cast<unsigned char>(x[1])) &&
                 std::isxdigit(static_cast<unsigned char>(x[2]))) {
        // G20 gives command 7 and parameter 20h.
        c.command = static_cast<std::uint8_t>(x[0] - 'A' + 1);
        c.parameter = static_cast<std::uint8_t>(std::stoi(x.substr(1), nullptr, 16));
      } else if (x == "~") {
        explicit_instrument = true;  // a note without instrument (legato, portamento)
      } else {
        c.instrument = instrument_number(x);
        explicit_instrument = true;
      }
    }
    // The track's instrument goes only to real notes. Note-offs and cells with just a volume or
    // effect keep 0, as does a note marked with "~".
    if (c.note != S3M_NO_NOTE && c.note != S3M_NOTE_OFF && !explicit_instrument) {
      c.instrument = default_instrument_;
    }
    return c;
  }

  // Reads tokens into `out` until the end or, inside a repeat, its closing "]*N".
  void rows(const std::vector<std::string>& tokens, std::size_t& at, std::vector<S3mCell>& out,
            bool in_repeat) const {
    while (at < tokens.size()) {
      const std::string& t = tokens[at++];
      if (t == "|") continue;
      if (t == ".") {
        out.emplace_back();
      } else if (t == "[") {
        std::vector<S3mCell> body;
        rows(tokens, at, body, true);
        // The inner call returns normally only after consuming its "]*N", so that token sits just
        // before `at`, which both levels share.
        const std::string& close = tokens[at - 1];
        const int times = to_int(close.substr(2), 1, 64);
        // "[ C-4 . ]*4" adds 8 rows. Nested repeats multiply, as the body already holds the inner
        // ones written out.
        for (int i = 0; i < times; ++i) out.insert(out.end(), body.begin(), body.end());
      } else if (t.rfind("]*", 0) == 0) {
        if (!in_repeat) fail("\"" + t + "\" without \"[\"");
        return;
      } else {
        out.push_back(cell(t));
      }
    }
    if (in_repeat) fail("\"[\" without \"]*N\" on the same line");
  }

  // Writes track `ref` (with its transposition) onto channel `ch` of the grid, over what
  // another track has laid there; a field both of them fill is an error.
  void lay_track(std::string ref, S3mPattern& grid, int ch) const {
    int transpose = 0;
    const auto sign = ref.find_last_of("+-");
    // The last sign splits off the transposition, so a track called bass-2 would be read as bass,
    // two semitones down. A sign in first place belongs to the name.
    if (sign != std::string::npos && sign > 0) {
      transpose = to_int(ref.substr(sign + 1), 0, 96) * (ref[sign] == '-' ? -1 : 1);
      ref.erase(sign);
    }
    auto it = tracks_.find(ref);
    if (it == tracks_.end()) fail("no track \"" + ref + "\"");
    for (std::size_t r = 0; r < it->second.rows.size(); ++r) {
      S3mCell c = it->second.rows[r];
      // Empty and note-off are the codes 255 and 254, not pitches, so they must skip the
      // arithmetic.
      if (c.note != S3M_NO_NOTE && c.note != S3M_NOTE_OFF && transpose != 0) {
        // Octave and semitone become one semitone count and are split again afterwards: C-4 (40h)
        // is 48, +14 makes 62, which is D-5 (52h). The limit of 120 keeps octaves within 0..9.
        const int n = (c.note >> 4) * 12 + (c.note & 0x0F) + transpose;
        if (n < 0 || n >= 120) fail("transposing " + ref + " leaves the note range");
        c.note = static_cast<std::uint8_t>((n / 12) << 4 | n % 12);
      }
      S3mCell& at = grid.rows[r][ch];
      // An instrument filled in from ins= counts as well, so two tracks may share a row when one
      // has the note and the other only a volume or an effect. The parameter belongs to its
      // command and is not compared.
      const bool clash = (c.note != S3M_NO_NOTE && at.note != S3M_NO_NOTE) ||
                         (c.instrument != 0 && at.instrument != 0) ||
                         (c.volume != S3M_NO_VOLUME && at.volume != S3M_NO_VOLUME) ||
                         (c.command != 0 && at.command != 0);
      if (clash) fail(ref + " and another track fill row " + std::to_string(r) + " alike");
      if (c.note != S3M_NO_NOTE) at.note = c.note;
      if (c.instrument != 0) at.instrument = c.instrument;
      if (c.volume != S3M_NO_VOLUME) at.volume = c.volume;
      if (c.command != 0) {
        at.command = c.command;
        at.parameter = c.parameter;
      }
    }
  }

  // Lays the named tracks on channels from left to right and packs the grid at once. The width is
  // checked against channels_ as it stands now, so a `channels` line that widens the song must
  // come first.
  void pattern(std::istringstream& words) {
    std::string name, eq, ref;
    if (!(words >> name >> eq) || eq != "=") fail("pattern wants NAME = TRACK ...");
    S3mPattern grid;
    int ch = 0;
    while (words >> ref) {
      if (ch >= channels_) fail("more tracks than channels");
      std::istringstream layers(ref);
      std::string layer;
      while (ref != "-" && std::getline(layers, layer, '&')) lay_track(layer, grid, ch);
      // "-" skips the laying but still uses up its channel.
      ++ch;
    }
    // Taken before the push, so pattern numbers start at 0, as the order list needs them.
    pattern_numbers_[name] = static_cast<int>(song.patterns.size());
    song.patterns.push_back(pack_s3m_pattern(grid));
  }

  // The line being parsed, which fail() puts into its errors.
  int line_ = 0;
  int channels_ = 8;
  std::map<std::string, Track> tracks_;
  // The track that row lines go to, owned by tracks_; null when none is open.
  Track* track_ = nullptr;
  std::uint8_t default_instrument_ = 0;
  std::map<std::string, std::uint8_t> instrument_numbers_;
  std::map<std::string, int> pattern_numbers_;
};
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::puts(
        "usage: compose SCORE OUT.s3m\nBuilds an S3M module from a score; see the score's own "
        "header.");
    return 0;
  }
  if (argc != 3) {
    std::fputs("usage: compose SCORE OUT.s3m\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "compose: cannot read %s\n", argv[1]);
    return 1;
  }
  Score score;
  try {
    score.parse(in);
  } catch (const ScoreError& e) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], e.line, e.message.c_str());
    return 1;
  }
  const auto bytes = write_s3m(score.song);
  // Opening empties an existing file, so it waits until the score has parsed; a faulty score
  // leaves the old module alone.
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open too, since writing to an unopened stream leaves it in the failed state.
  if (!out) {
    std::fprintf(stderr, "compose: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
