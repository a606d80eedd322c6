// s3mplay's keys: the bytes a raw terminal gives turned into keys, every one of them in the
// order typed (an arrow's escape sequence may arrive cut between two reads), and what the keys
// of one read do to the live song and the player's state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class LiveSong;

enum class Key { pause, previous, next, quit };

class KeyDecoder {
 public:
  // The keys in `bytes`, with what an earlier read left unfinished in front of them: ESC [ C
  // and ESC [ D (or ESC O C and D) are the arrows; an ESC that ends a read and starts no
  // sequence is the Esc key.
  std::vector<Key> decode(std::string_view bytes);

 private:
  std::string pending_;  // an arrow's sequence cut after ESC [
};

struct PlayState {
  bool paused = false;
  bool quit = false;
};

// Acts on every key in turn: each pause key toggles, each arrow moves one order from where the
// last one went (the first from `heard_order`, the order the listener hears now), quit ends
// and the keys after it are left. True when the song was moved, so what was queued from the
// old place is stale.
bool act_on_keys(std::span<const Key> keys, std::uint16_t heard_order, LiveSong& song,
                 PlayState& state);
