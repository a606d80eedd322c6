// The song bench: one PC lent to song after song plays each as a PC of its own would, and
// whatever a program left on it (memory, EMS pages, open files, the screen) is gone for the
// next.
#include "module/s3m2wav/song_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "module/s3m2wav/render.h"
#include "platform/pc.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {
constexpr std::uint16_t NO_EMS_HANDLE = 0xFFFF;

// EMS function 43h: a handle of `pages` pages, or NO_EMS_HANDLE when the driver refuses.
std::uint16_t allocate_ems_pages(Pc& pc, std::uint16_t pages) {
  Regs r;
  r.ax = 0x4300;
  r.bx = pages;
  pc.machine.int86(0x67, r);
  return r.ah() == 0 ? r.dx : NO_EMS_HANDLE;
}

// EMS function 44h: the handle's logical page into physical page 0 of the frame.
void map_ems_page(Pc& pc, std::uint16_t handle, std::uint16_t page) {
  Regs r;
  r.ax = 0x4400;
  r.bx = page;
  r.dx = handle;
  pc.machine.int86(0x67, r);
}

constexpr std::uint32_t HEAP_KIB = 512;
constexpr std::uint32_t BDA_START = 0x400, BDA_END = 0x500;

// A loud sample of uneven bytes, unlike the builder's square wave, so that what one song
// leaves in memory would be heard in another.
S3mSampleData noise_sample(std::uint32_t length, std::uint32_t seed) {
  S3mSampleData s;
  s.name = "noise";
  s.data.resize(length);
  for (std::uint8_t& b : s.data) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  s.loop = true;
  s.loop_start = length / 2;
  s.loop_end = length;
  return s;
}

// Song A: a short square wave and its loop on two channels, with a slide and vibrato.
std::vector<std::uint8_t> song_a() {
  S3mBuilder b;
  b.instruments({square_sample(600, true)});
  b.put(0, 0, 0, note_cell("C-4", 1, 40, 'H', 0x44));
  b.put(0, 8, 1, note_cell("G-4", 1, 50, 'D', 0x02));
  b.put(0, 24, 0, note_cell("E-5", 1));
  return b.build();
}

// Song B: long noisy samples on four channels at another speed and tempo, filling heap or
// EMS well past where song A's samples lie.
std::vector<std::uint8_t> song_b() {
  S3mBuilder b;
  b.song.initial_speed = 3;
  b.song.initial_tempo = 150;
  b.instruments({noise_sample(40000, 7), noise_sample(23000, 99)});
  for (int ch = 0; ch < 4; ++ch)
    b.put(0, ch * 4, ch, note_cell(ch % 2 == 0 ? "A-3" : "D-5", ch % 2 + 1, 64, 'E', 0x03));
  return b.build();
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

RenderResult render(const fs::path& file, std::uint32_t ems_kib, SongBench* bench) {
  RenderOptions options;
  options.rate = 8000;
  options.seconds = 2;
  options.ems_kib = ems_kib;
  options.bench = bench;
  return render_s3m(file, options);
}

bool silent(const RenderResult& r) {
  return std::all_of(r.audio.begin(), r.audio.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

TEST(SongBench, EverySongPlaysOnTheReusedPcAsOnAPcOfItsOwn) {
  for (const std::uint32_t ems_kib : {4096u, 0u}) {
    SCOPED_TRACE(ems_kib == 0 ? "samples in conventional memory" : "samples in EMS");
    ScratchDir dir("song_bench");
    const fs::path a = dir.path() / "A.S3M", b = dir.path() / "B.S3M", c = dir.path() / "C.S3M";
    write_bytes(a, song_a());
    write_bytes(b, song_b());
    std::vector<std::uint8_t> cut = song_b();
    cut.resize(cut.size() - 30000);  // the loader has taken memory and the file when it fails
    write_bytes(c, cut);

    const RenderResult fresh_a = render(a, ems_kib, nullptr);
    const RenderResult fresh_b = render(b, ems_kib, nullptr);
    ASSERT_TRUE(fresh_a.loaded && fresh_b.loaded);
    ASSERT_FALSE(silent(fresh_a) || silent(fresh_b));
    ASSERT_TRUE(fresh_a.audio != fresh_b.audio);

    SongBench bench;
    const RenderResult first_a = render(a, ems_kib, &bench);
    const RenderResult then_b = render(b, ems_kib, &bench);
    // A failed load many times over: more than DOS has handles, were its file left open.
    for (int i = 0; i < 25; ++i) {
      const RenderResult failed = render(c, ems_kib, &bench);
      ASSERT_FALSE(failed.loaded);
      ASSERT_EQ(failed.failure->problem, SongProblem::cut_short);
    }
    const RenderResult again_a = render(a, ems_kib, &bench);
    ASSERT_TRUE(first_a.loaded && then_b.loaded && again_a.loaded);
    EXPECT_TRUE(first_a.audio == again_a.audio) << "A after B differs from A before it";
    EXPECT_TRUE(first_a.audio == fresh_a.audio) << "A on the bench differs from A on its own PC";
    EXPECT_TRUE(then_b.audio == fresh_b.audio) << "B after A differs from B on its own PC";
    EXPECT_EQ(again_a.ticks, fresh_a.ticks);
  }
}

TEST(SongBench, WhatAProgramLeftOnThePcIsGoneForTheNext) {
  ScratchDir dir("song_bench");
  write_bytes(dir.path() / "KEPT.DAT", {1, 2, 3});
  const SongPc spec{dir.path().string(), 4096, HEAP_KIB};
  Pc fresh(spec.config());

  SongBench bench;
  std::uint16_t first_handle = 0;
  {
    Pc& pc = bench.lend(spec);
    const MachineScope scope(pc.machine);
    // A heap block written all over, EMS pages written and never freed, a file left open,
    // words on the screen and an exit procedure left installed.
    const FarPtr block = heap_alloc(60000);
    ASSERT_FALSE(block.is_nil());
    std::memset(pc.machine.host_ptr(block), 0xA5, 60000);
    const std::uint16_t handle = allocate_ems_pages(pc, 8);
    ASSERT_NE(handle, NO_EMS_HANDLE);
    for (std::uint16_t page = 0; page < 8; ++page) {
      map_ems_page(pc, handle, page);
      std::memset(pc.machine.host_ptr(FarPtr{0, EMS_PAGE_FRAME_SEGMENT}), 0x5A, EMS_PAGE_SIZE);
    }
    ASSERT_EQ(dos_open("KEPT.DAT", DOS_READ, first_handle), 0);
    write_stdout("Not enough expanded memory!\r\n");
    exit_proc = [] {};
    bench.give_back();
    // Between songs nothing of the last one's heap is kept, not even the manager's records.
    EXPECT_EQ(heap_mem_avail(), 0u);
    EXPECT_TRUE(heap_alloc(16).is_nil());
  }

  Pc& pc = bench.lend(spec);
  const MachineScope scope(pc.machine);
  EXPECT_EQ(exit_proc, nullptr);
  EXPECT_EQ(heap_mem_avail(), HEAP_KIB * 1024);
  EXPECT_TRUE(pc.machine.stdout_transcript().empty());
  EXPECT_EQ(pc.vga.cursor_offset(), fresh.vga.cursor_offset());
  // The address space as a new PC's, as a program sees it (the page frame through its
  // windows): the heap, the frame, the screen. The BIOS data area keeps the timer's count,
  // which runs with virtual time; its cursor is compared.
  std::size_t differ = 0;
  for (std::uint32_t a = 0; a < MEMORY_SIZE; ++a)
    if ((a < BDA_START || a >= BDA_END) && pc.machine.read8(a) != fresh.machine.read8(a)) ++differ;
  EXPECT_EQ(differ, 0u) << "bytes that differ from a new PC's";
  EXPECT_EQ(pc.machine.read16(0x450), fresh.machine.read16(0x450));
  // Every EMS page is free again, and those written come back cleared.
  Regs r;
  r.ax = 0x4200;
  pc.machine.int86(0x67, r);
  EXPECT_EQ(r.bx, r.dx) << "free pages of all";
  const std::uint16_t handle = allocate_ems_pages(pc, 8);
  ASSERT_NE(handle, NO_EMS_HANDLE);
  for (std::uint16_t page = 0; page < 8; ++page) {
    map_ems_page(pc, handle, page);
    const std::uint8_t* bytes = pc.machine.host_ptr(FarPtr{0, EMS_PAGE_FRAME_SEGMENT});
    EXPECT_TRUE(std::all_of(bytes, bytes + EMS_PAGE_SIZE, [](std::uint8_t b) { return b == 0; }))
        << "EMS page " << page;
  }
  // The file was closed: opening it again gets the same handle.
  std::uint16_t again = 0;
  ASSERT_EQ(dos_open("KEPT.DAT", DOS_READ, again), 0);
  EXPECT_EQ(again, first_handle);
  bench.give_back();
}
