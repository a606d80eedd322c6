// s3m2wav and s3mplay as a person runs them: every file they cannot take gets one line on
// stderr that names the file and the reason in host terms, and exit code 1; s3m2wav renders a
// module and s3mplay plays one to its end with exit code 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/s3m_builder.h"

namespace fs = std::filesystem;

namespace {

const fs::path S3M2WAV = QUERN_BINARY_DIR "/module/s3m2wav";
const fs::path S3MPLAY = QUERN_BINARY_DIR "/module/s3mplay";

struct Outcome {
  int code;
  std::string stderr_text;
};

Outcome run_s3m2wav(const fs::path& in, const fs::path& out, const fs::path& dir) {
  std::string command = "'" + S3M2WAV.string() + "' '" + in.string() + "' '" + out.string() +
                        "' 2>'" + (dir / "stderr").string() + "'";
  int status = std::system(command.c_str());
  std::ifstream err(dir / "stderr");
  std::ostringstream text;
  text << err.rdbuf();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(S3m2wavCommand, SaysWhyAFileCannotBeRenderedAndExitsWithOne) {
  if (!fs::exists(S3M2WAV)) GTEST_SKIP() << "s3m2wav is not built";
  const fs::path dir = fs::temp_directory_path() / ("quern_s3m2wav_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.s3m");
  const std::vector<std::uint8_t> module = S3mBuilder().build();
  write_bytes(dir / "song.s3m", module);
  write_bytes(dir / "cut.s3m", {module.begin(), module.begin() + 60});  // in the header
  // A RIFF WAVE header where a module's would be.
  write_bytes(dir / "sound.wav", {'R', 'I', 'F',  'F',  36, 0, 0, 0, 'W', 'A', 'V', 'E',  'f',
                                  'm', 't', ' ',  16,   0,  0, 0, 1, 0,   1,   0,   0x40, 0x1F,
                                  0,   0,   0x80, 0x3E, 0,  0, 2, 0, 16,  0,   'd', 'a',  't',
                                  'a', 0,   0,    0,    0,  0, 0, 0, 0,   0,   0,   0,    0});
  struct Case {
    const char* file;
    std::string reason;
  };
  const Case cases[] = {
      {"missing.s3m", "cannot be read: No such file or directory"},
      {"folder.s3m", "is a directory"},
      {"sound.wav", "not an S3M module (no SCRM signature)"},
      {"cut.s3m", "cut short at byte 60 (the header needs 96 bytes from byte 0)"},
  };
  for (const Case& c : cases) {
    Outcome o = run_s3m2wav(dir / c.file, dir / "out.wav", dir);
    EXPECT_EQ(o.code, 1) << c.file;
    EXPECT_EQ(o.stderr_text, "s3m2wav: " + (dir / c.file).string() + ": " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.wav")) << c.file;
  }
  Outcome good = run_s3m2wav(dir / "song.s3m", dir / "out.wav", dir);
  EXPECT_EQ(good.code, 0) << good.stderr_text;
  EXPECT_TRUE(fs::exists(dir / "out.wav"));
  fs::remove_all(dir);
}

TEST(S3mplayCommand, RefusesWhatS3m2wavRefusesAndPlaysASongToItsEnd) {
  if (!fs::exists(S3MPLAY)) GTEST_SKIP() << "s3mplay is not built";
  const fs::path dir = fs::temp_directory_path() / ("quern_s3mplay_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.s3m");
  auto run = [&](const fs::path& in) {
    std::string command = "SDL_AUDIODRIVER=dummy '" + S3MPLAY.string() + "' '" + in.string() +
                          "' </dev/null 2>'" + (dir / "stderr").string() + "'";
    int status = std::system(command.c_str());
    std::ifstream err(dir / "stderr");
    std::ostringstream text;
    text << err.rdbuf();
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
  };
  Outcome folder = run(dir / "folder.s3m");
  EXPECT_EQ(folder.code, 1);
  EXPECT_EQ(folder.stderr_text, "s3mplay: " + (dir / "folder.s3m").string() + ": is a directory\n");
  S3mBuilder unarranged;
  unarranged.orders({255});
  write_bytes(dir / "unarranged.s3m", unarranged.build());
  Outcome no_order = run(dir / "unarranged.s3m");
  EXPECT_EQ(no_order.code, 1);
  EXPECT_EQ(no_order.stderr_text,
            "s3mplay: " + (dir / "unarranged.s3m").string() +
                ": has no order to play (\"Scream Tracker ]i[ module not arranged.\")\n");
  // Speed 1 at tempo 255: 64 rows of one tick of 2.5/255 s each, well under a second.
  S3mBuilder b;
  b.song.initial_speed = 1;
  b.song.initial_tempo = 255;
  b.put(0, 0, 0, note_cell("C-4", 1, 64));
  write_bytes(dir / "short.s3m", b.build());
  Outcome played = run(dir / "short.s3m");
  EXPECT_EQ(played.code, 0) << played.stderr_text;
  EXPECT_EQ(played.stderr_text,
            "s3mplay: " + (dir / "short.s3m").string() + ": \"test song\", 1 channel\n");
  fs::remove_all(dir);
}
