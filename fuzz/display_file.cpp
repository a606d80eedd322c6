// Fuzz harness: a display file through the door's output path, paged for a 24-line screen.
// The input's first byte says how many of the following bytes the caller types (answers to
// the page prompt, hot keys); the rest is the file.
#include "door/display_file.h"

#include <algorithm>
#include <cstdlib>

#include "door/key_input.h"
#include "fuzz/door_session.h"

int fuzz_display_file(std::span<const std::uint8_t> data) {
  static FuzzDoorSession session;
  // Three pages of 80 columns are enough to page, and keep an input well under a millisecond.
  constexpr std::size_t LONGEST_INPUT = 3 * 24 * 80;
  data = data.first(std::min(data.size(), LONGEST_INPUT));
  if (data.empty()) return 0;
  const std::size_t typed_length = std::min<std::size_t>(data[0], data.size() - 1);
  std::string typed(reinterpret_cast<const char*>(data.data()) + 1, typed_length);
  const auto file = data.subspan(1 + typed_length);
  // Once the caller's own keys run out, Enter goes on to the next page until the file ends:
  // one for each page the file can fill (a row for each line end or 80 bytes). More would only
  // be flushed unread at the end, a key at a time.
  const auto line_ends = std::count_if(file.begin(), file.end(),
                                       [](std::uint8_t b) { return b == '\n' || b == '\r'; });
  const std::size_t rows = static_cast<std::size_t>(line_ends) + file.size() / 80 + 1;
  typed.append(rows / 23 + 2, '\r');
  (void)fuzz_write_file("SHOW.TXT", file);
  session.run([&](FakeFossil& fossil) {
    // A file that asks for more than that is not waited for an hour: the caller hangs up.
    fossil.hang_up_after_empty_polls = 2 * door::SECOND_BYTE_POLLS;
    fossil.type(typed);
    const std::uint8_t shown = door::show_text_file("SHOW.TXT", "Q", true);
    if (shown == door::NOT_FOUND) std::abort();  // the file is there
    // Unless the hot key cut it short first, a file with something in it shows something; a
    // backtick may start a colour code, held until the rest of it is written.
    const bool may_hold = std::find(file.begin(), file.end(), '`') != file.end();
    if (!file.empty() && !may_hold && typed.find_first_of("Qq") == std::string::npos &&
        fossil.sent.empty())
      std::abort();
  });
  return 0;
}
