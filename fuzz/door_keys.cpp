// Fuzz harness: the caller's key stream, bytes from the FOSSIL (ANSI cursor sequences, control
// keys, a lone ESC or NUL at the end) through the door's key input. No key comes from nowhere,
// and plain printable bytes arrive exactly as they were sent.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "door/key_input.h"
#include "door/key_wait.h"
#include "fuzz/door_session.h"

int fuzz_door_keys(std::span<const std::uint8_t> data) {
  static FuzzDoorSession session;
  // Every byte costs the door a few interrupt calls and the machine some virtual time; a
  // little more than a full queue reaches everything a longer stream would.
  constexpr std::size_t MAX_TYPED = door::KEY_QUEUE_LIMIT + 16;
  data = data.first(std::min(data.size(), MAX_TYPED));
  const std::string_view typed(reinterpret_cast<const char*>(data.data()), data.size());
  session.run([&](FakeFossil& fossil) {
    // A caller who sent "ESC [" last would be waited for until the session's time ran out (an
    // hour of virtual time): once the door has found nothing more for longer than the wait
    // for a key's second byte, the caller hangs up.
    fossil.hang_up_after_empty_polls = 2 * door::SECOND_BYTE_POLLS;
    fossil.type(typed);
    std::string keys;
    // A quiet spell ends the stream: nothing more arrives once the link is drained.
    for (int idle = 0; idle < 4; ++idle) {
      while (door::door_key_pressed()) {
        keys.push_back(door::door_read_key());
        idle = 0;
        if (keys.size() > 2 * data.size()) std::abort();  // every byte gives at most two
      }
    }
    const bool plain =
        std::all_of(typed.begin(), typed.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    if (plain && typed.size() <= door::KEY_QUEUE_LIMIT && keys != typed) std::abort();
  });
  return 0;
}
