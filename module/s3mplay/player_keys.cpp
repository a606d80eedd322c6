// s3mplay's keys; see player_keys.h.
#include "module/s3mplay/player_keys.h"

#include "module/s3mplay/live_song.h"

namespace {
// Raw terminal bytes become keys in KeyDecoder::decode, and act_on_keys then applies those keys to
// the song and the pause and quit flags. The decoder keeps an unfinished sequence in pending_
// between calls, so one decoder must get a terminal's reads in order.
constexpr char ESC = '\x1b';
}  // namespace

std::vector<Key> KeyDecoder::decode(std::string_view read) {
  const std::string bytes = pending_ + std::string(read);
  pending_.clear();
  std::vector<Key> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == ESC) {
      // An ESC that is the last byte has nothing to look at, so it fails this test and counts as
      // quit at once.
      const bool introducer = i + 1 < bytes.size() && (bytes[i + 1] == '[' || bytes[i + 1] == 'O');
      if (introducer && i + 2 == bytes.size()) {
        pending_ = bytes.substr(i);  // the rest of the arrow comes with the next read
        break;
      }
      if (introducer) {
        const char final = bytes[i + 2];
        i += 2;
        if (final == 'C') keys.push_back(Key::next);
        if (final == 'D') keys.push_back(Key::previous);
        continue;  // another sequence (Up, Down, F-keys) means nothing here
      }
      keys.push_back(Key::quit);
      continue;
    }
    if (c == ' ' || c == 'p') keys.push_back(Key::pause);
    if (c == 'n' || c == '.' || c == '>') keys.push_back(Key::next);
    if (c == 'b' || c == ',' || c == '<') keys.push_back(Key::previous);
    if (c == 'q' || c == 'Q') keys.push_back(Key::quit);
  }
  return keys;
}

bool act_on_keys(std::span<const Key> keys, std::uint16_t heard_order, LiveSong& song,
                 PlayState& state) {
  bool moved = false;
  // A signed int lets a step back from order 0 ask for -1 instead of wrapping to 65535.
  int order = heard_order;
  for (const Key key : keys) {
    switch (key) {
      case Key::quit:
        state.quit = true;
        return moved;
      case Key::pause:
        state.paused = !state.paused;
        break;
      case Key::next:
      case Key::previous: {
        const int step = key == Key::next ? 1 : -1;
        song.seek_order(order + step, step);
        // The next key steps from where the song says it landed, which need not be order + step.
        order = song.position().order;
        moved = true;
        break;
      }
    }
  }
  return moved;
}
