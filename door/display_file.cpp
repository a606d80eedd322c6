// Display files; see display_file.h.
#include "door/display_file.h"

#include <array>
#include <functional>
#include <vector>

#include "door/comm.h"
#include "door/door_files.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/key_input.h"
#include "door/key_wait.h"
#include "door/lang.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"

namespace door {

namespace {
// Finds the variant of a screen file to show by walking a table of folders and extensions, then
// copies it out through a small buffer. With pauses on, count_page says how many buffered bytes
// still fit on the screen, and the remainder waits until the prompt is answered. The flag below is
// shared by nested calls: the outermost one installs the hot keys, drains the output and clears
// up, while an inner one leaves all that alone.
bool display_busy = false;  // a display file is being shown
constexpr std::uint16_t BLOCK_SIZE = 128;
constexpr std::uint16_t PROMPT_TEXT = 68;
constexpr std::uint16_t MIN_PAGED_LENGTH = 2;

enum class Folder { text, program, current, text_2 };
// The outcome tested is that of the last attempt made, not of the row above: a skipped row leaves
// it as it was.
enum class When { always, rip, avatar_failed, ansi_failed, plain_or_failed, failed };

struct Attempt {
  Folder folder;
  const char* extension;  // nullptr: the bare name as passed
  When when;
};
// The search order: richer formats first in each folder, plain text last, then the next folder.
constexpr std::array<Attempt, 18> SEARCH_ORDER{{
    {Folder::text, ".RDU", When::always},
    {Folder::text, ".RIP", When::rip},
    {Folder::text, ".AVT", When::avatar_failed},
    {Folder::text, ".ANS", When::ansi_failed},
    {Folder::text, ".ASC", When::plain_or_failed},
    {Folder::program, ".RDU", When::failed},
    {Folder::program, ".AVT", When::avatar_failed},
    {Folder::program, ".ANS", When::ansi_failed},
    {Folder::program, ".ASC", When::failed},
    {Folder::current, ".RDU", When::failed},
    {Folder::current, ".AVT", When::avatar_failed},
    {Folder::current, ".ANS", When::ansi_failed},
    {Folder::current, ".ASC", When::failed},
    {Folder::text_2, ".RDU", When::failed},
    {Folder::text_2, ".AVT", When::avatar_failed},
    {Folder::text_2, ".ANS", When::ansi_failed},
    {Folder::text_2, ".ASC", When::failed},
    {Folder::current, nullptr, When::failed},
}};

std::string folder_name(Folder f) {
  switch (f) {
    case Folder::text:
      return add_backslash(state.text_dir);
    case Folder::program:
      return add_backslash(state.program_dir);
    case Folder::current:
      return "";
    case Folder::text_2:
      return add_backslash(state.text_dir_2);
  }
  return "";
}

// An ANSI caller without RIP whose .RDU opens skips all later rows, since failed is then false. A
// plain caller still goes on to .ASC in the text folder, and a RIP caller to .RIP, and that
// attempt replaces the .RDU.
bool attempt_made(When when, bool failed) {
  switch (when) {
    case When::always:
      return true;
    case When::rip:
      return exitinfo.rip_mode;
    case When::avatar_failed:
      return state.avatar && failed;
    case When::ansi_failed:
      return state.ansi && failed;
    case When::plain_or_failed:
      return (!state.ansi && !state.avatar) || failed;
    case When::failed:
      return failed;
  }
  return false;
}

bool has_path_marks(std::string_view name) {
  return name.find_first_of("\\/.") != std::string_view::npos;
}

// Runs the search with `open` trying one name; returns the name of the file left open.
std::string search(std::string_view name, const std::function<bool(const std::string&)>& open,
                   const std::function<void()>& close) {
  // A backslash, slash or dot anywhere makes the name final: NEWS.ANS is opened as given, whatever
  // the terminal, and no folder or extension is added.
  if (has_path_marks(name)) return open(std::string(name)) ? std::string(name) : std::string();
  std::string found;
  bool failed = true;
  for (const Attempt& a : SEARCH_ORDER) {
    if (!attempt_made(a.when, failed)) continue;
    // Every attempt made replaces the one before, found or not.
    if (!found.empty()) close();
    std::string candidate = a.extension == nullptr
                                ? std::string(name)
                                : folder_name(a.folder) + std::string(name) + a.extension;
    failed = !open(candidate);
    found = failed ? std::string() : candidate;
  }
  return found;
}

struct DisplayFile {
  std::uint16_t handle = 0;
  bool open = false;
  std::uint32_t size = 0, position = 0;
};

void close_or_fail(DisplayFile& f) {
  if (!f.open) return;
  f.open = false;
  if (std::uint16_t e = dos_close(f.handle); e != 0) run_error(e);
}

bool at_end(const DisplayFile& f) {
  return f.position >= f.size;
}

void read_block(DisplayFile& f, std::string& buffer) {
  std::array<char, BLOCK_SIZE> block{};
  std::uint32_t done = 0;
  if (std::uint16_t e = dos_read_host(f.handle, block.data(), BLOCK_SIZE, done); e != 0)
    run_error(e);
  // Position must jump to the end here, or the display loop would go on reading nothing forever.
  if (done == 0) f.position = f.size;  // shorter than it said: another node cut it
  f.position += done;
  buffer.append(block.data(), done);
}

// A display file is sent as it is: a grave accent in it is the file's, not a colour code.
void send_file_text(std::string_view text) {
  if (output_channel == door_output)
    door_output_plain(text);
  else
    write_stdout(text);
}

void door_check_if_active() {
  if (state.door_active) door_check();
}

// Ends when the driver has sent everything or the carrier drops, and at once with no port, as the
// status is then 0. A hot key ends it early if hot_keys is not empty.
void wait_output_sent(std::string_view hot_keys) {
  while ((fossil_status() & (FOSSIL_TX_EMPTY | FOSSIL_CARRIER)) == FOSSIL_CARRIER) {
    if (!hot_keys.empty() && door_hotkey_hit()) break;
    crt_key_pressed();  // an idle poll while the driver sends
  }
}
}  // namespace

// Returns how many bytes to send before the page is full; the counter carries over from block to
// block. From row 1 on a screen of 24 lines, the 23rd short line's line feed makes row 24 and
// stops the count, leaving the last line for the prompt. A counter already at the full row gives
// 0.
std::size_t count_page(std::span<const std::uint8_t> block, PageCounter& c,
                       std::uint16_t screen_length) {
  std::size_t i = 0;
  while (i < block.size() && c.row < screen_length) {
    if (c.column == 80) {
      ++c.row;
      c.column = 0;
    } else {
      switch (block[i]) {
        case 7:
          break;
        case 8:
          if (c.column > 1) --c.column;
          break;
        case 10:
          ++c.row;
          break;
        case 12:
          c.row = 0;
          c.column = 0;
          break;
        case 13:
          c.column = 1;
          break;
        default:
          ++c.column;
          break;
      }
    }
    ++i;
  }
  return i;
}

// Each candidate is opened to see that it can be, then closed; an empty result means none could.
std::string display_file_choice(std::string_view name) {
  std::uint16_t handle = 0;
  bool held = false;
  std::string found = search(
      name,
      [&](const std::string& n) {
        held = dos_open(n, OPEN_READ_DENY_WRITE, handle) == 0;
        return held;
      },
      [&] {
        if (held) (void)dos_close(handle);  // only looked, nothing to lose
        held = false;
      });
  if (held) (void)dos_close(handle);
  return found;
}

bool display_file_busy() {
  return display_busy;
}

void display_file_reset() {
  display_busy = false;
}

std::uint8_t show_text_file(std::string_view name, std::string_view hot_keys, bool pause) {
  bool nested = display_busy;
  display_busy = true;
  DisplayFile f;
  search(
      name,
      [&](const std::string& n) {
        f.open = dos_open(n, OPEN_READ_DENY_WRITE, f.handle) == 0;
        return f.open;
      },
      [&] { close_or_fail(f); });
  if (!f.open) {
    display_busy = nested;
    return NOT_FOUND;
  }
  std::uint32_t end = 0, start = 0;
  if (dos_seek(f.handle, 0, DosSeek::end, end) != 0 ||
      dos_seek(f.handle, 0, DosSeek::start, start) != 0)
    run_error(DOS_ACCESS_DENIED);
  f.size = end;

  // The first three characters are the keys for yes, no and non-stop, the fourth is skipped and
  // the rest is shown: "YNC More?" would give Y, N, C and "More?". Padding to four keeps the
  // indexes and substr valid for a short text.
  std::string prompt = cut(lang_text(PROMPT_TEXT), 80);
  while (prompt.size() < 4) prompt.push_back(' ');
  char yes = upcase_char(prompt[0]), no = upcase_char(prompt[1]), non_stop = upcase_char(prompt[2]);
  std::string shown = prompt.substr(4);
  // A screen of fewer than two lines has no room for a page and its prompt: show it unpaused.
  if (exitinfo.screen_length < MIN_PAGED_LENGTH) pause = false;
  if (!nested) door_set_hotkeys(hot_keys);

  std::string buffer;
  PageCounter counter;
  while (true) {
    // Reaching the end of the file is not enough: a full page may have left bytes in the buffer.
    if (at_end(f) && buffer.empty()) break;
    if (!hot_keys.empty() && door_hotkey_hit()) break;
    if (buffer.empty()) read_block(f, buffer);
    // Non-stop clears pause midway, and what the last page left over then goes out here in one go.
    if (!pause) {
      send_file_text(buffer);
      buffer.clear();
      door_check_if_active();  // a file shown without pauses waits for no key: the watch runs
      continue;
    }
    std::size_t n =
        count_page(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size()),
                   counter, exitinfo.screen_length);
    // If the page fills at byte 50 of a 128-byte buffer, 50 bytes go out and 78 stay for after the
    // answer. The prompt also comes when the page fills on the file's very last byte.
    send_file_text(std::string_view(buffer).substr(0, n));
    buffer.erase(0, n);
    if (counter.row == exitinfo.screen_length) {
      std::uint8_t kept = crt_text_attr();
      write_stdout(colour_code(7) + shown);
      char k = 0;
      do {
        k = upcase_char(door_read_key());
        // A zero announces an extended key; its second half is read and dropped so that it cannot
        // pass for an answer.
        if (k == 0) door_read_key();
        if (k == '\r') k = yes;
        // Without this reset count_page would return 0 and the same prompt would come again.
        if (k == yes) counter.row = 1;
        if (k == non_stop) pause = false;
      } while (k != yes && k != no && k != non_stop);
      std::string erase = colour_code(kept);
      for (std::size_t i = 0; i < shown.size(); ++i) erase += "\b \b";
      write_stdout(erase);
      if (k == no) {
        close_or_fail(f);
        display_busy = nested;
        return ANSWERED_NO;
      }
    }
  }
  close_or_fail(f);
  std::uint8_t result = SHOWN;
  if (!nested && !hot_keys.empty() && door_hotkey_hit())
    result = static_cast<std::uint8_t>(door_wait_hotkey());
  if (!nested) wait_output_sent(hot_keys);
  // Text may still be on its way to the caller during the wait above, so a key pressed then is
  // looked for once more.
  if (!nested && door_hotkey_hit()) result = static_cast<std::uint8_t>(door_wait_hotkey());
  if (!nested) {
    door_set_hotkeys("");
    door_flush_keys();
    display_busy = false;
  }
  return result;
}

}  // namespace door
