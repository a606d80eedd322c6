// The picture's sources and decoder: the run-length code at its edges, the palette's shift to
// 6 bits, the packed trailer found or not, which source wins, and damaged files ending in a
// run-time error or a partial picture, never outside the buffers.
#include "doorstory/picture_source.h"

#include <gtest/gtest.h>

#include <random>

#include "picture_fixtures.h"
#include "platform/chips/vga.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "screenfx/screenfx.h"
#include "tests/support/port_writes.h"
#include "tests/support/test_machine.h"

using namespace doorstory;

namespace {

// Feeds the decoder small byte strings directly, then loads whole pictures into an emulated PC and
// reads back its video memory and DAC. For the second kind a test puts a program file, and often
// quernaxe.dat, into a FixtureDir, builds a TestMachine from it, and calls check_packed_data
// before load_picture, since the first sets is_packed and packed_directory, which decide where the
// second reads. That state is global, so check_packed_data is called again for each machine.
// SCREEN is the linear address of the first pixel; a row is 320 bytes.
constexpr std::uint32_t SCREEN = 0xA0000;
// The code expected when a position would fall before the start of a file: in a file of 200 bytes
// a palette of 768 would begin at 200 - 768 = -568.
constexpr int DOS_SEEK_ERROR = 25;

// A PC whose program file is `program` and whose current directory is the fixture folder.
MachineConfig config_for(const FixtureDir& dir, const std::string& program) {
  MachineConfig c;
  c.dos_dir = dir.path().string();
  c.program_name = "DOORSTOR.EXE";
  c.program_host_path = program;
  return c;
}

// check_packed_data and then load_picture(1) of "quernaxe.dat"; the exit code of a run-time
// error, or -1 when the picture loaded.
int load_first_picture() {
  try {
    check_packed_data();
    picture_count = 1;
    set_picture_name(1, "quernaxe.dat");
    load_picture(1, MODE13_SCREEN, true);
    return -1;
  } catch (const ProgramExit& e) {
    return e.code;
  }
}

std::array<std::uint8_t, 3> dac(TestMachine& m, int i) {
  const auto& d = m.pc().vga.dac();
  return {d[3 * i], d[3 * i + 1], d[3 * i + 2]};
}

}  // namespace

TEST(PictureBody, RunLengthCodeAtItsEdges) {
  struct Case {
    const char* what;
    Bytes in;
    std::size_t room;
    Bytes out;
  };
  // A byte from C0h up is a run mark and its low six bits are the count, C3h giving 3 and FFh
  // giving 63. A pixel value from C0h up therefore has to be written as a run. In the cut case one
  // literal fills the first of 4 places, so the run of 63 writes 3.
  const Case cases[] = {
      {"literals below C0h are pixels", {0x00, 0x05, 0xBF}, 3, {0x00, 0x05, 0xBF}},
      {"a run repeats the next byte", {0xC3, 0x07}, 3, {7, 7, 7}},
      {"a run can repeat a value above C0h", {0xC2, 0xC8}, 2, {0xC8, 0xC8}},
      {"a count of 0 takes its value and writes nothing", {0xC0, 0x09, 0x04}, 1, {4}},
      {"a run passing the end is cut there", {0x01, 0xFF, 0x02}, 4, {1, 2, 2, 2}},
      {"input used up stops decoding", {0xC2, 0x05}, 5, {5, 5}},
      {"a run mark without its value byte writes nothing", {0x03, 0xC4}, 5, {3}},
  };
  for (const Case& c : cases) {
    Bytes out(c.room, 0xEE);
    std::size_t n = decode_picture_body(c.in, out);
    out.resize(n);
    EXPECT_EQ(out, c.out) << c.what;
  }
}

TEST(PictureBody, TheLastRunEndsExactlyAtPixel64000) {
  Bytes body(63999, 0x01);                      // 63999 literal pixels
  body.insert(body.end(), {0xFF, 0x02, 0x03});  // a run of 63 with one place left, then more
  Bytes screen(64001, 0xEE);
  // The buffer has one byte more than the span passed in, so an overrun would change the EEh at
  // index 64000 while staying in owned memory. 63999 literals leave one place: the run writes 1 of
  // its 63 pixels and the final 03h is not used.
  EXPECT_EQ(decode_picture_body(body, std::span(screen).first(64000)), 64000u);
  EXPECT_EQ(screen[63998], 0x01);
  EXPECT_EQ(screen[63999], 0x02);
  EXPECT_EQ(screen[64000], 0xEE) << "nothing past the screen";
}

TEST(PictureFile, PixelsAndPaletteShiftedToSixBits) {
  FixtureDir dir("file");
  dir.put("quernaxe.dat", pcx_file(striped_body(), ramp_palette()));
  // Long enough to hold a 144-byte trailer but without the signature, so the picture has to come
  // from the file.
  dir.put("program", Bytes(300, 0x90));
  TestMachine packed_free(config_for(dir, (dir.path() / "program").string()));
  EXPECT_EQ(load_first_picture(), -1);
  EXPECT_FALSE(is_packed);
  for (int y : {0, 1, 99, 199}) {
    EXPECT_EQ(packed_free->read8(SCREEN + y * 320), y);
    EXPECT_EQ(packed_free->read8(SCREEN + y * 320 + 319), y);
  }
  // 255 -> 63, 3 -> 0, 128 -> 32, 127 -> 31
  EXPECT_EQ(dac(packed_free, 255), (std::array<std::uint8_t, 3>{63, 0, 0}));
  EXPECT_EQ(dac(packed_free, 0), (std::array<std::uint8_t, 3>{0, 63, 0}));
  EXPECT_EQ(dac(packed_free, 128), (std::array<std::uint8_t, 3>{32, 31, 0}));
}

TEST(PictureFile, ANumberAboveTheCountDrawsNothingAndTouchesNoDacRegister) {
  FixtureDir dir("count");
  dir.put("quernaxe.dat", pcx_file(striped_body(), ramp_palette()));
  dir.put("program", Bytes(300, 0x90));
  // 2 is just above the count although its name is set, so the count and not a missing name must
  // stop it; 0 and -1 lie below the first picture.
  for (std::int16_t n : {2, 25, 0, -1}) {
    TestMachine m(config_for(dir, (dir.path() / "program").string()));
    check_packed_data();
    picture_count = 1;
    set_picture_name(1, "quernaxe.dat");
    set_picture_name(2, "quernaxe.dat");
    m->write8(SCREEN + 500, 0x77);
    // Started after the setup, so the trace holds the port writes of load_picture alone. 3C8h
    // takes the DAC index and 3C9h the colour bytes.
    m->start_trace();
    load_picture(n, MODE13_SCREEN, true);
    for (const Written& w : writes_of(m->stop_trace()))
      EXPECT_TRUE(w.port != 0x3C8 && w.port != 0x3C9) << "picture " << n;
    EXPECT_EQ(m->read8(SCREEN + 500), 0x77) << "picture " << n;
  }
}

TEST(PackedTrailer, OnlyTheExactSignatureCounts) {
  Bytes member = pcx_file(striped_body(), ramp_palette());
  Bytes good = packed_executable(Bytes(1000, 0x90), {member});
  struct Case {
    const char* what;
    // The trailer is 1 + 25 * 4 + 1 + 42 = 144 bytes: 144 back is the skipped byte, 43 the length
    // byte, 42 to 1 the text. 0 changes nothing.
    std::size_t from_end;  // the byte to change, counted back from the end
    std::uint8_t value;
    bool packed;
  };
  const Case cases[] = {
      {"as written", 0, 0, true},
      {"length byte 41", 43, 41, false},
      {"length byte 43", 43, 43, false},
      {"first character", 42, 'C', false},
      {"last character", 1, 'R', false},
      {"a middle character", 20, '_', false},
      {"the skipped byte", 144, 0xAB, true},
  };
  for (const Case& c : cases) {
    FixtureDir dir("sig");
    Bytes f = good;
    if (c.from_end != 0) f[f.size() - c.from_end] = c.value;
    std::string program = dir.put("program", f);
    TestMachine m(config_for(dir, program));
    check_packed_data();
    EXPECT_EQ(is_packed, c.packed) << c.what;
    if (c.packed) {
      EXPECT_EQ(packed_directory[0], 1000) << c.what;
      EXPECT_EQ(packed_directory[1], static_cast<std::int32_t>(1000 + member.size())) << c.what;
    }
  }
}

TEST(PackedTrailer, AnExecutableClosedAsThePackerLaysItOutIsFound) {
  // Laid out byte by byte rather than through encode_trailer, so a wrong signature or offset
  // in the codec cannot agree with itself: one skipped byte, 25 little-endian offsets, then
  // the length byte and the packer's text.
  const std::string_view signature = "(c) Millrace 1995 The Millrace File Packer";
  ASSERT_EQ(signature.size(), 42u);
  Bytes inside;
  // 1016 runs of 63 make 64008 pixels, enough for the 64000 of the screen; the last 8 are cut.
  for (int k = 0; k < 1016; ++k) inside.insert(inside.end(), {0xFF, 0x33});
  Bytes member = pcx_file(inside, ramp_palette());
  Bytes f;
  f.reserve(640 + member.size() + 144);  // one block, which also keeps GCC 12's bounds check quiet
  f.assign(640, 0x90);
  const std::int32_t start = static_cast<std::int32_t>(f.size());
  const std::int32_t end = start + static_cast<std::int32_t>(member.size());
  f.insert(f.end(), member.begin(), member.end());
  f.push_back(0x00);
  for (int n = 0; n < 25; ++n) {
    std::uint32_t d = static_cast<std::uint32_t>(n == 0 ? start : end);
    // Low byte first: 640 is 280h and goes out as 80h, 02h, 00h, 00h.
    for (int b = 0; b < 4; ++b) f.push_back(static_cast<std::uint8_t>(d >> (8 * b)));
  }
  f.push_back(42);
  f.insert(f.end(), signature.begin(), signature.end());
  ASSERT_EQ(f.size(), 640 + member.size() + 144);

  FixtureDir dir("layout");
  std::string program = dir.put("program", f);
  TestMachine m(config_for(dir, program));
  EXPECT_EQ(load_first_picture(), -1);
  EXPECT_TRUE(is_packed);
  EXPECT_EQ(packed_directory[0], start);
  EXPECT_EQ(packed_directory[1], end);
  EXPECT_EQ(m->read8(SCREEN + 12345), 0x33);
  EXPECT_EQ(dac(m, 255), (std::array<std::uint8_t, 3>{63, 0, 0}));
}

TEST(PackedTrailer, TheTrailerWinsOverAFileBesideIt) {
  FixtureDir dir("wins");
  Bytes inside;
  for (int k = 0; k < 1016; ++k) inside.insert(inside.end(), {0xFF, 0x2A});
  std::string program =
      dir.put("program", packed_executable(Bytes(777, 0x90), {pcx_file(inside, ramp_palette())}));
  // 80h >> 2 is 32 in each channel, unlike the ramp, so the colours as well as the pixels tell
  // which source was read.
  Bytes grey(768, 0x80);
  dir.put("quernaxe.dat", pcx_file(striped_body(), grey));
  TestMachine m(config_for(dir, program));
  EXPECT_EQ(load_first_picture(), -1);
  EXPECT_TRUE(is_packed);
  EXPECT_EQ(m->read8(SCREEN + 12345), 0x2A);
  EXPECT_EQ(dac(m, 255), (std::array<std::uint8_t, 3>{63, 0, 0}));

  // One character of the signature changed: the file beside it is used.
  Bytes broken = packed_executable(Bytes(777, 0x90), {pcx_file(inside, ramp_palette())});
  // Bit 20h is the case bit of ASCII letters, so a signature that differs just in the case of one
  // letter must be refused.
  broken[broken.size() - 5] ^= 0x20;
  std::string fallback = dir.put("fallback", broken);
  TestMachine m2(config_for(dir, fallback));
  EXPECT_EQ(load_first_picture(), -1);
  EXPECT_FALSE(is_packed);
  EXPECT_EQ(m2->read8(SCREEN + 320 * 7), 7);
  EXPECT_EQ(dac(m2, 255), (std::array<std::uint8_t, 3>{32, 32, 32}));
}

TEST(PictureSources, DamagedInputEndsInARunTimeErrorOrAPartialPicture) {
  std::mt19937 random(1995);
  Bytes noise(5000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  Bytes pcx = pcx_file(striped_body(), ramp_palette());
  auto directory_of = [&](std::int32_t d0, std::int32_t d1) {
    Bytes f = packed_executable(Bytes(500, 0x90), {pcx});
    doorstory::PackedDirectory d{};
    d.fill(d1);
    d[0] = d0;
    auto t = doorstory::encode_trailer(d, 1);
    // A trailer has the same length whatever it says, so it is overwritten in place and the member
    // keeps its offsets.
    std::copy(t.begin(), t.end(), f.end() - 144);
    return f;
  };
  const std::int32_t pcx_end = static_cast<std::int32_t>(500 + pcx.size());
  struct Case {
    const char* what;
    Bytes program;  // empty: not packed
    Bytes data;     // quernaxe.dat; empty: no such file
    int code;       // -1: a picture was drawn
  };
  // Code 2 is file not found and 100 a disk read error. A start beyond the end can be sought but
  // not read: a palette there gives 100, while a body there just yields no pixels and the good
  // palette still loads. Positions below zero fail in the seek, as with 600 - 768 = -168 and 700 -
  // 768 = -68.
  const Case cases[] = {
      {"no trailer and no data file", Bytes(300, 0x90), {}, 2},
      {"a data file of random bytes", Bytes(300, 0x90), noise, -1},
      {"a data file cut inside its body", Bytes(300, 0x90), Bytes(pcx.begin(), pcx.begin() + 900),
       -1},
      {"a data file shorter than a palette", Bytes(300, 0x90),
       Bytes(pcx.begin(), pcx.begin() + 200), DOS_SEEK_ERROR},
      {"an empty data file", Bytes(300, 0x90), Bytes{0}, DOS_SEEK_ERROR},
      {"a directory past the end", directory_of(500, pcx_end + 100000), {}, 100},
      {"a palette before the start", directory_of(-5000, 600), {}, DOS_SEEK_ERROR},
      {"a member shorter than its palette", directory_of(500, 700), {}, DOS_SEEK_ERROR},
      {"a picture start past the end", directory_of(pcx_end + 9000, pcx_end), {}, -1},
      {"a picture start before the start", directory_of(-200000, pcx_end), {}, DOS_SEEK_ERROR},
  };
  for (const Case& c : cases) {
    FixtureDir dir("bad");
    std::string program = dir.put("program", c.program);
    // An empty vector already means no file, so a single 0 byte marks a file of length 0.
    if (!c.data.empty()) dir.put("quernaxe.dat", c.data == Bytes{0} ? Bytes{} : c.data);
    TestMachine m(config_for(dir, program));
    std::uint32_t free_before = heap_mem_avail();
    EXPECT_EQ(load_first_picture(), c.code) << c.what;
    if (c.code == -1) {
      EXPECT_EQ(heap_mem_avail(), free_before) << c.what << ": the buffer is freed";
    }
  }
}
