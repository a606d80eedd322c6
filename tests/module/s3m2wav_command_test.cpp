// s3m2wav and s3mplay as a person runs them: every file they cannot take gets one line on
// stderr that names the file and the reason in host terms, and exit code 1; s3m2wav renders a
// module and s3mplay plays one to its end with exit code 0. s3m2wav never writes over its
// module, and its WAV replaces an old one only once it is whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/s3m_builder.h"

namespace fs = std::filesystem;

namespace {

const fs::path S3M2WAV = QUERN_BINARY_DIR "/module/s3m2wav";
const fs::path S3MPLAY = QUERN_BINARY_DIR "/module/s3mplay";

struct Outcome {
  int code;
  std::string stderr_text;
};

// Starts the program with its standard error going to `err`; returns its process id.
pid_t start(const std::vector<std::string>& argv, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Outcome run(const std::vector<std::string>& argv, const fs::path& dir) {
  const pid_t pid = start(argv, dir / "stderr");
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return {-1, "not started"};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(dir / "stderr")};
}

Outcome run_s3m2wav(const fs::path& in, const fs::path& out, const fs::path& dir) {
  return run({S3M2WAV.string(), in.string(), out.string()}, dir);
}

// What a folder holds besides the test's own stderr file.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "stderr") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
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
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto run = [&](const fs::path& in) { return ::run({S3MPLAY.string(), in.string()}, dir); };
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

// A rate is a whole number of Hz in the tool's range: no rounding, no reading of a prefix.
// A one-channel song's line says "1 channel".
TEST(S3m2wavCommand, ARateIsAWholeNumberOfHzAndOneChannelIsSingular) {
  if (!fs::exists(S3M2WAV) || !fs::exists(S3MPLAY)) GTEST_SKIP() << "the tools are not built";
  const fs::path dir = fs::temp_directory_path() / ("quern_rate_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  S3mBuilder b;
  b.song.initial_speed = 1;
  b.song.initial_tempo = 255;
  b.put(0, 0, 0, note_cell("C-4", 1, 64));
  write_bytes(dir / "one.s3m", b.build());
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (const char* rate : {"22050.5", "44k", "", "3999", "48001", "-8000", "0x5622"}) {
    const std::string option = std::string("--rate=") + rate;
    Outcome wav = run(
        {S3M2WAV.string(), option, (dir / "one.s3m").string(), (dir / "out.wav").string()}, dir);
    EXPECT_EQ(wav.code, 2) << option;
    EXPECT_TRUE(wav.stderr_text.starts_with(
        "s3m2wav: --rate wants a whole number of Hz from 4000 to 48000\n"))
        << wav.stderr_text;
    EXPECT_FALSE(fs::exists(dir / "out.wav")) << option;
    Outcome play = run({S3MPLAY.string(), option, (dir / "one.s3m").string()}, dir);
    EXPECT_EQ(play.code, 2) << option;
    EXPECT_TRUE(play.stderr_text.starts_with(
        "s3mplay: --rate wants a whole number of Hz from 8000 to 48000\n"))
        << play.stderr_text;
  }
  Outcome good = run(
      {S3M2WAV.string(), "--rate=22050", (dir / "one.s3m").string(), (dir / "out.wav").string()},
      dir);
  EXPECT_EQ(good.code, 0) << good.stderr_text;
  EXPECT_NE(good.stderr_text.find("\"test song\", 1 channel, "), std::string::npos)
      << good.stderr_text;
  fs::remove_all(dir);
}

// The module is never the output, whatever name reaches it; the refusal leaves it as it was.
TEST(S3m2wavCommand, RefusesToWriteOverItsModule) {
  if (!fs::exists(S3M2WAV)) GTEST_SKIP() << "s3m2wav is not built";
  const fs::path dir = fs::temp_directory_path() / ("quern_s3m2wav_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  const std::vector<std::uint8_t> module = S3mBuilder().build();
  const fs::path song = dir / "song.s3m";
  write_bytes(song, module);
  fs::create_hard_link(song, dir / "hard.s3m");
  fs::create_symlink(song, dir / "soft.wav");
  const std::string other_path = (dir / "sub" / ".." / "." / "song.s3m").string();
  for (const std::string& out :
       {song.string(), (dir / "hard.s3m").string(), (dir / "soft.wav").string(), other_path}) {
    Outcome o = run_s3m2wav(song, out, dir);
    EXPECT_EQ(o.code, 2) << out;
    EXPECT_EQ(o.stderr_text, "s3m2wav: " + out + ": is the module " + song.string() +
                                 " itself; the WAV file needs another name\n");
    EXPECT_EQ(read_text(song), std::string(module.begin(), module.end())) << out;
  }
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"hard.s3m", "soft.wav", "song.s3m", "sub"}));
  fs::remove_all(dir);
}

// A render that fails (the file size limit, a full device) or is stopped leaves the old WAV as
// it was and no part of the new one; a device that takes everything is written to.
TEST(S3m2wavCommand, AFailedOrStoppedRenderLeavesTheOldWav) {
  if (!fs::exists(S3M2WAV)) GTEST_SKIP() << "s3m2wav is not built";
  const fs::path dir = fs::temp_directory_path() / ("quern_s3m2wav_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  S3mBuilder b;
  b.put(0, 0, 0, note_cell("C-4", 1, 64));
  write_bytes(dir / "song.s3m", b.build());
  const fs::path wav = dir / "old.wav";
  const std::string OLD = "an earlier render";
  std::ofstream(wav) << OLD;
  const std::vector<std::string> song_and_wav = {(dir / "song.s3m").string(), wav.string()};

  // Past 100 KiB the file size limit refuses the write (its signal ignored, as a shell can).
  Outcome limited = run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 200; exec \"$0\" \"$@\"",
                         S3M2WAV.string(), "--seconds=10", song_and_wav[0], song_and_wav[1]},
                        dir);
  EXPECT_EQ(limited.code, 1);
  EXPECT_EQ(limited.stderr_text,
            "s3m2wav: " + wav.string() + ": cannot be written: File too large\n");
  EXPECT_EQ(read_text(wav), OLD);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"old.wav", "song.s3m"}));

  if (fs::exists("/dev/full")) {
    Outcome full = run({S3M2WAV.string(), song_and_wav[0], "/dev/full"}, dir);
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.stderr_text, "s3m2wav: /dev/full: cannot be written: No space left on device\n");
  }
  EXPECT_EQ(run({S3M2WAV.string(), song_and_wav[0], "/dev/null"}, dir).code, 0);

  // Stopped by a signal while the WAV is on its way: a long render, stopped as soon as its
  // file has appeared.
  const pid_t pid = start({S3M2WAV.string(), "--rate=8000", "--mono", "--8bit", "--seconds=20000",
                           song_and_wav[0], song_and_wav[1]},
                          dir / "stderr");
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    seen = files_in(dir).size() > 2;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(seen) << "no file on its way";
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(read_text(wav), OLD);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"old.wav", "song.s3m"}));

  // And a render that ends puts its WAV in place of the old one.
  EXPECT_EQ(run({S3M2WAV.string(), song_and_wav[0], song_and_wav[1]}, dir).code, 0);
  EXPECT_EQ(read_text(wav).substr(0, 4), "RIFF");
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"old.wav", "song.s3m"}));
  fs::remove_all(dir);
}

// Without an audio device s3mplay says so in one line of its own; what the audio back-end
// prints while SDL looks for one (ALSA's "ALSA lib pcm.c:...: Unknown PCM ...") stays off.
TEST(S3mplayCommand, WithoutAnAudioDeviceSaysSoInOneLine) {
  if (!fs::exists(S3MPLAY)) GTEST_SKIP() << "s3mplay is not built";
  const fs::path dir = fs::temp_directory_path() / ("quern_s3mplay_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_bytes(dir / "song.s3m", S3mBuilder().build());
  const char* saved_driver = std::getenv("SDL_AUDIODRIVER");
  const std::string driver = saved_driver != nullptr ? saved_driver : "";
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "quern_no_such_device", 1);
  const Outcome o = run({S3MPLAY.string(), (dir / "song.s3m").string()}, dir);
  unsetenv("AUDIODEV");
  if (saved_driver != nullptr)
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(o.code, 1);
  EXPECT_TRUE(o.stderr_text.starts_with("s3mplay: no audio device: ")) << o.stderr_text;
  EXPECT_EQ(std::count(o.stderr_text.begin(), o.stderr_text.end(), '\n'), 1) << o.stderr_text;
  fs::remove_all(dir);
}
