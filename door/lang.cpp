// Language texts; see lang.h.
#include "door/lang.h"

#include <algorithm>
#include <array>

#include "door/door_files.h"
#include "door/door_state.h"
#include "door/text_utils.h"

namespace door {

// Finds caller texts by number in a language file held whole in memory, with a built-in English
// table behind it, and formats dates and flag bytes. lang_open empties the shared lang through
// lang_close, then fills it and takes the entry count from lang_count_of. Each lang_text call
// follows neighbouring index words to an entry's colour byte and text. With no file open the count
// is 0, so lookups go straight to the table. format_date takes its month names through lang_text,
// so an open file can change them.
LangFile lang;

namespace {
constexpr std::size_t LANG_FILE_MAX = 0x40000;
constexpr std::uint16_t MONTH_TEXT_BASE = 383;  // 384 "Jan" .. 395 "Dec"

struct BuiltinText {
  std::uint16_t number;
  std::string_view text;
};
// The English texts the library falls back on when no language file has the entry.
constexpr BuiltinText BUILTIN_TEXTS[] = {
    {1, "Y Yes"},
    {2, "N No"},
    {37, "Sorry, but your access to this system has been suspended by the sysop."},
    {40, "minutes"},
    {64, "Sorry, daily time limit exceeded -- call back tomorrow."},
    {65, "WARNING -- Time remaining:"},
    {66, "* User Inactivity Timeout, Disconnecting *"},
    {67, "You are about to be disconnected for inactivity!"},
    {68, "YN= Continue? [Yes/no/=]"},
    {69, "Sysop breaking in for a chat:"},
    {71, "Sysop chat mode ended"},
    {98, "Choose a user (enter the line number): "},
    {99, "Sorry, there isn't anyone on that line"},
    {100, "doesn't wish to be disturbed."},
    {102, "Message to"},
    {104, "Aborted."},
    {105, "Processing..."},
    {106, "Message sent"},
    {117, "ON "},
    {118, "OFF"},
    {168, "Callers On-Line to"},
    {169, "Name                         Line   BaudRate   Status     Location"},
    {170, "Browsing"},
    {171, "File Xfer"},
    {172, "Messages"},
    {173, "Door"},
    {174, "Sysop Chat"},
    {175, "Quest'naire"},
    {251, "Sunday"},
    {252, "Monday"},
    {253, "Tuesday"},
    {254, "Wednesday"},
    {255, "Thursday"},
    {256, "Friday"},
    {257, "Saturday"},
    {258, "Press (Enter) to continue:"},
    {272, "There is no message text!"},
    {273, "Delete starting at line #"},
    {274, "Delete ending   at line #"},
    {275, "Enter line # to edit"},
    {276, "Maximum length exceeded!"},
    {283, "Begin your message now. Words are wrapped automaticaly."},
    {284, "Maximum of"},
    {285, "lines"},
    {286, "characters per line"},
    {287, "Functions available:"},
    {288, "lines in text"},
    {289, "D Delete"},
    {290, "E Edit line"},
    {291, "R Replace"},
    {292, "I Insert"},
    {293, "H Help"},
    {294, "C Continue"},
    {295, "L List text"},
    {296, "S Save"},
    {297, "Q Quit"},
    {298, "Select:"},
    {299, "Are you sure"},
    {301, "Saving message to disk ..."},
    {302, "Subject :"},
    {303, "Enter the name to use :"},
    {304, "Verifying user ..."},
    {305, "You can't use another user's name!"},
    {306, "You can't use that name, try another"},
    {307, "To      :"},
    {322, "From    :"},
    {332, "Private"},
    {384, "Jan"},
    {385, "Feb"},
    {386, "Mar"},
    {387, "Apr"},
    {388, "May"},
    {389, "Jun"},
    {390, "Jul"},
    {391, "Aug"},
    {392, "Sep"},
    {393, "Oct"},
    {394, "Nov"},
    {395, "Dec"},
    {477, "DD-MM-YY"},
    {478, "MM-DD-YY"},
    {479, "YY-MM-DD"},
    {480, "DD-Mmm-YY"},
    {489, "Nobody"},
    {651, "Unknown"},
    {652, "Male"},
    {653, "Female"},
};

// An index word names its entry's offset less its own high byte.
std::size_t index_offset(std::uint16_t w) {
  // 0x0305 is 773, less its high byte 3 gives offset 770. The result cannot go below zero, and the
  // largest word, 0xFFFF, gives 65280, so no entry can start beyond that.
  return static_cast<std::size_t>(w - (w >> 8));
}

// Sets failed when the word would run past the end and never clears it, so a caller can read
// several words and test the flag once.
std::uint16_t index_word(std::span<const std::uint8_t> b, std::size_t at, bool& failed) {
  if (at + 2 > b.size()) {
    failed = true;
    return 0;
  }
  return get_u16(b, at);
}
}  // namespace

std::string colour_code(std::uint8_t attr) {
  return "`A" + num_to_str(attr) + ":";
}

// Entry 1's index word stands at offset 2, and the words from there up to the first entry are the
// index. A first entry at offset 10 leaves words at 2, 4, 6 and 8, so the count is 4.
std::uint16_t lang_count_of(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return 0;
  std::size_t first = index_offset(get_u16(bytes, 2));
  // Below 4 the first entry would overlap its own index word; past the end there is no entry to
  // read.
  if (first < 4 || first > bytes.size()) return 0;
  return static_cast<std::uint16_t>(std::min<std::size_t>((first - 2) / 2, 0xFFFF));
}

// The old file is closed before the new one is read, so a failed open leaves no file rather than
// the previous one.
bool lang_open(std::string_view name) {
  lang_close();
  std::vector<std::uint8_t> bytes;
  if (read_file(name, OPEN_READ_DENY_WRITE, LANG_FILE_MAX, bytes) != 0) return false;
  // The count must be taken before the bytes are moved away on the next line.
  lang.count = lang_count_of(bytes);
  lang.bytes = std::move(bytes);
  return lang.count != 0;
}

// Leaves colour_codes as it is, so that setting outlives a change of file.
void lang_close() {
  lang.bytes.clear();
  lang.count = 0;
}

// Searches the table from the top; a number it does not list gives an empty text.
std::string builtin_text(std::uint16_t number) {
  for (const BuiltinText& t : BUILTIN_TEXTS)
    if (t.number == number) return std::string(t.text);
  return {};
}

std::string lang_text(std::uint16_t n) {
  std::string text;
  bool failed = false;
  if (n >= 1 && n <= lang.count) {
    std::span<const std::uint8_t> b = lang.bytes;
    // Entry n has its word at offset 2n, so the next entry's word at 2n + 2 marks where this one
    // ends.
    std::size_t start = index_offset(index_word(b, 2u * n, failed));
    // The last entry runs to the end of the file: the host's files carry no closing byte, and
    // reading one past the end would lose that entry.
    std::size_t next = n == lang.count ? b.size() : index_offset(index_word(b, 2u * n + 2, failed));
    // An entry needs at least its colour byte, so next must lie beyond start. This also keeps the
    // length below from wrapping under zero.
    if (!failed && (start >= b.size() || next > b.size() || next < start + 1)) failed = true;
    if (!failed) {
      std::uint8_t attr = b[start];
      std::size_t length = std::min<std::size_t>(next - start - 1, MAX_TEXT);
      text.assign(reinterpret_cast<const char*>(b.data() + start + 1), length);
      // Noted before the trailing 0x00 and 0xFF bytes are stripped, since the mark may itself be
      // one of them.
      bool had_ff = text.find('\xff') != std::string::npos;
      while (!text.empty() && (text.back() == '\0' || text.back() == '\xff')) text.pop_back();
      // A coloured entry whose text is empty is the colour alone: the sysop's way of
      // silencing a text while its colour still applies.
      if (lang.colour_codes && attr != 0) {
        // A 0xFF in the entry puts the colour after the first blank instead of in front. With
        // colour 14, "Y Yes" and a closing 0xFF become "Y `A14:Yes", so the leading key letter
        // stays first.
        std::size_t blank = had_ff ? text.find(' ') : std::string::npos;
        if (had_ff && blank != std::string::npos)
          text.insert(blank + 1, colour_code(attr));
        else
          text.insert(0, colour_code(attr));
        // The colour code has made the text longer, so it is cut again.
        text = cut(text);
      }
    }
  }
  // Offsets that do not hold together return an empty text here, ahead of the built-in fallback.
  // The fallback serves numbers outside the file's count and entries left with no text.
  if (failed) return {};
  if (text.empty()) text = builtin_text(n);
  return text;
}

// Takes a date laid out as MM-DD-YY and reads it by position. "12-25-97" gives "25-12-97 " in
// format 1 and "25-Dec-97" in format 4; the trailing blank keeps the numeric forms as wide as the
// one with a three-letter month.
std::string format_date(std::string_view date, std::uint8_t format) {
  std::string d = cut(date, 8);
  auto field = [&](std::size_t at) {
    std::string_view part = at < d.size() ? std::string_view(d).substr(at, 2) : std::string_view{};
    // A negative field such as "-1" wraps to 255, which the range test below turns away.
    return static_cast<std::uint8_t>(text_to_int(part));
  };
  std::uint8_t month = field(0), day = field(3), year = field(6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || year > 99) return "Invalid  ";
  // Format 0 stands for the caller's own setting. It must be replaced before the range test, which
  // would otherwise turn it into 4.
  if (format == 0) format = exitinfo.date_format;
  if (format < 1 || format > 4) format = 4;
  auto chars = [&](std::size_t from, std::size_t count) {
    return from < d.size() ? d.substr(from, count) : std::string{};
  };
  std::string dd = chars(3, 2), mm = chars(0, 2), yy = chars(6, 2);
  switch (format) {
    case 1:
      return dd + "-" + mm + "-" + yy + " ";
    case 2:
      return mm + "-" + dd + "-" + yy + " ";
    case 3:
      return yy + "-" + mm + "-" + dd + " ";
    default:
      // The separators here come from the date itself: "25-" from position 3 and "-97" from
      // position 5.
      return chars(3, 3) + lang_text(static_cast<std::uint16_t>(MONTH_TEXT_BASE + month)) +
             chars(5, 3);
  }
}

std::string flags_to_string(std::uint8_t flags) {
  std::string s;
  // The lowest bit comes first and the loop stops after the highest one set; padding supplies the
  // rest. 5 gives "X-X" and then "X-X-----", and 0 is all padding.
  for (unsigned v = flags; v != 0; v >>= 1) s.push_back((v & 1) != 0 ? 'X' : '-');
  return pad_right(s, 8, '-');
}

}  // namespace door
