// The live song behind s3mplay: it plays on piece by piece, moves to another order on request
// (over skip markers, in the direction asked), and notices the song's wrap.
#include "module/s3mplay/live_song.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/s3m_builder.h"

namespace fs = std::filesystem;

TEST(LiveSong, SeeksByOrderOverSkipMarkersAndNoticesTheWrap) {
  const fs::path file =
      fs::temp_directory_path() / ("quern_live_" + std::to_string(getpid()) + ".s3m");
  S3mBuilder b;
  b.orders({0, 254, 1, 2});
  for (int p = 0; p < 3; ++p) b.put(p, 0, 0, note_cell("C-4", 1, 64));
  b.write(file);
  SongLoadFailure failure;
  auto song = LiveSong::open(file, 22050, failure);
  ASSERT_NE(song, nullptr) << describe_load_failure(failure);
  EXPECT_EQ(song->render(2205).size(), 2205u * 4);
  EXPECT_EQ(song->position().order, 0);
  EXPECT_GT(song->position().row, 0);

  song->seek_order(1, +1);  // order 1 is a skip marker: on to order 2
  song->render(220);
  SongPosition p = song->position();
  EXPECT_EQ(p.order, 2);
  EXPECT_EQ(p.pattern, 1);
  EXPECT_LE(p.row, 2);

  song->seek_order(1, -1);  // backwards over the marker: order 0
  song->render(220);
  EXPECT_EQ(song->position().order, 0);
  EXPECT_FALSE(song->wrapped());  // a seek back is not the song's own wrap

  song->seek_order(3, +1);  // the last order; from there the song wraps by itself
  for (int i = 0; i < 200 && !song->wrapped(); ++i) song->render(2205);
  EXPECT_TRUE(song->wrapped());
  song.reset();
  fs::remove(file);
}
