// Where the DOS current directory is when --dir is not given, and the window's geometry on
// desktops of every size.
#include "host/program_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "host/window_layout.h"

namespace fs = std::filesystem;

TEST(ProgramFiles, ReleaseFilesMissingHereButBesideTheExecutableMoveTheDosDirectory) {
  fs::path root = fs::temp_directory_path() / ("quern_program_files_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "here");
  fs::create_directories(root / "exe");
  fs::create_directories(root / "both");
  std::ofstream(root / "exe" / "CP-QUERN.S3M") << "x";  // DOS names are found in any case
  std::ofstream(root / "both" / "cp-quern.s3m") << "x";
  const std::vector<std::string> files = {"cp-quern.s3m"};
  struct Case {
    fs::path current, executable, expected;
  };
  const Case cases[] = {
      {root / "here", root / "exe", root / "exe"},    // only beside the executable
      {root / "both", root / "exe", root / "both"},   // here wins
      {root / "here", root / "here", root / "here"},  // nowhere: stays, and the error says so
      {root / "here", fs::path(), root / "here"},     // the executable's place unknown
  };
  for (const Case& c : cases)
    EXPECT_EQ(default_dos_dir(files, c.current, c.executable), c.expected) << c.current;
  EXPECT_EQ(default_dos_dir({}, root / "here", root / "exe"), root / "here");  // nothing to find
  fs::remove_all(root);
}

TEST(WindowLayout, TheDefaultWindowIsTheLargestThatFitsWithItsFrameByWholeFactorsFromTwo) {
  const PixelSize crt{720, 540};
  struct Case {
    PixelSize usable;
    WindowBorders borders;
    int scale;
    bool smooth;
    PixelSize expected;
  };
  const Case cases[] = {
      {{1920, 1080}, {}, 0, false, {1440, 1080}},
      {{1920, 1080}, {30, 1, 1, 1}, 0, false, {1398, 1049}},  // the title bar would push 2x off
      {{1920, 1050}, {}, 0, false, {1400, 1050}},             // a panel takes the bottom
      {{3840, 2160}, {30, 0, 0, 0}, 0, false, {2160, 1620}},
      {{1366, 768}, {}, 0, false, {1024, 768}},  // no factor above one: the 4:3 that fits
      {{1366, 728}, {24, 0, 0, 0}, 0, false, {938, 704}},
      {{1024, 768}, {}, 0, false, {1024, 768}},
      {{800, 480}, {20, 0, 0, 0}, 0, false, {613, 460}},  // below one factor
      {{2560, 1440}, {}, 0, false, {1440, 1080}},
      {{2560, 1440}, {}, 0, true, {1920, 1440}},  // --fit=smooth: the largest at any factor
      {{1920, 1080}, {}, 0, true, {1440, 1080}},
      {{1024, 768}, {}, 3, false, {2160, 1620}},  // --scale is taken as asked
  };
  for (const Case& c : cases)
    EXPECT_EQ(default_window_size(crt, c.usable, c.borders, c.scale, c.smooth), c.expected)
        << c.usable.w << "x" << c.usable.h << (c.smooth ? " smooth" : "");
}

TEST(WindowLayout, AScaleFitsWhenItsWindowAndFrameDo) {
  const PixelSize crt{720, 540};
  EXPECT_TRUE(scale_fits(crt, {1920, 1080}, {}, 2));
  EXPECT_FALSE(scale_fits(crt, {1920, 1080}, {30, 1, 1, 1}, 2));
  EXPECT_FALSE(scale_fits(crt, {1366, 768}, {}, 2));
  EXPECT_TRUE(scale_fits(crt, {1366, 768}, {}, 1));
  EXPECT_FALSE(scale_fits(crt, {640, 480}, {}, 1));
}

TEST(WindowLayout, ThePictureIsLetterboxedByWholeFactorsOrSmoothly) {
  const PixelSize crt{720, 540};
  struct Case {
    PixelSize out;
    bool smooth;
    PixelRect expected;
  };
  const Case cases[] = {
      {{1920, 1080}, false, {240, 0, 1440, 1080}},
      {{1920, 1200}, false, {240, 60, 1440, 1080}},
      {{1920, 1200}, true, {160, 0, 1600, 1200}},
      {{2560, 1440}, false, {560, 180, 1440, 1080}},
      {{2560, 1440}, true, {320, 0, 1920, 1440}},
      {{500, 400}, false, {0, 12, 500, 375}},  // shrunk below one factor: smooth anyway
      {{720, 540}, false, {0, 0, 720, 540}},
      {{1024, 768}, false, {0, 0, 1024, 768}},  // one factor only: smooth as well
      {{1439, 1079}, false, {0, 0, 1438, 1079}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(picture_destination(c.out, crt, c.smooth), c.expected)
        << c.out.w << "x" << c.out.h << (c.smooth ? " smooth" : "");
}
