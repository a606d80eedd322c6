// s3mplay's keys: every key of a read counts, in order (three Rights move three orders, two
// Spaces pause and go on), an arrow cut between two reads is still an arrow, and quit leaves
// the keys after it.
#include "module/s3mplay/player_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "module/s3mplay/live_song.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr Key P = Key::pause, N = Key::next, B = Key::previous, Q = Key::quit;

TEST(PlayerKeys, EveryKeyOfAReadIsDecodedInOrder) {
  struct Case {
    std::vector<const char*> reads;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {{"\x1b[C\x1b[C\x1b[C"}, {N, N, N}},
      {{"  "}, {P, P}},
      {{"nn.b,<>p"}, {N, N, N, B, B, B, N, P}},
      {{"\x1b[D\x1bOC\x1bOD"}, {B, N, B}},
      {{"\x1b[A\x1b[B x"}, {P}},  // Up, Down and other letters mean nothing
      {{"\x1b"}, {Q}},
      {{" q n"}, {P, Q, P, N}},
      {{"\x1b[", "C"}, {N}},  // the arrow cut after its introducer
      {{"n\x1bO", "D "}, {N, B, P}},
      {{"\x1b", "[C"}, {Q}},  // a lone Esc ends its read: the '[' and 'C' after it are no arrow
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (const char* read : c.reads) {
      const std::vector<Key> got = decoder.decode(read);
      keys.insert(keys.end(), got.begin(), got.end());
    }
    EXPECT_EQ(keys, c.keys) << c.reads[0];
  }
}

TEST(PlayerKeys, EachKeyActsOnTheSongAndTheState) {
  ScratchDir dir("player_keys");
  S3mBuilder b;
  b.orders({0, 1, 2, 3, 4});
  for (int p = 0; p < 5; ++p) b.put(p, 0, 0, note_cell("C-4", 1, 64));
  b.write(dir.path() / "song.s3m");
  SongLoadFailure failure;
  auto song = LiveSong::open(dir.path() / "song.s3m", 22050, failure);
  ASSERT_NE(song, nullptr) << describe_load_failure(failure);
  struct Case {
    const char* typed;
    std::uint16_t heard_order;
    std::uint16_t order;  // where the song is after the keys
    bool moved, paused, quit;
  };
  const Case cases[] = {
      {"\x1b[C\x1b[C\x1b[C", 0, 3, true, false, false},
      {"nnb", 1, 2, true, false, false},
      {"\x1b[D\x1b[D", 1, 4, true, false, false},  // back past the first order to the last
      {"  ", 2, 2, false, false, false},
      {" ", 2, 2, false, true, false},
      {"n q n", 0, 1, true, true, true},
  };
  for (const Case& c : cases) {
    song->seek_order(c.heard_order, 1);
    KeyDecoder decoder;
    const std::vector<Key> keys = decoder.decode(c.typed);
    PlayState state;
    EXPECT_EQ(act_on_keys(keys, c.heard_order, *song, state), c.moved) << c.typed;
    song->render(220);
    EXPECT_EQ(song->position().order, c.order) << c.typed;
    EXPECT_EQ(state.paused, c.paused) << c.typed;
    EXPECT_EQ(state.quit, c.quit) << c.typed;
  }
}

}  // namespace
