// Red zones around the PC's heap blocks and EMS blocks: a write just past or before a block,
// a double free and a damaged block still alive at exit are reported with the block's owner;
// without red zones the blocks are where they always were.
#include "platform/runtime/red_zones.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mixer_rig.h"
#include "platform/runtime/far_record.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "sound/memory.h"
#include "tests/support/scoped_red_zones.h"

namespace {

// Collects the reports instead of aborting.
struct Reports {
  // The callback captures this object, so a Reports must stay where it was built. The tests
  // declare it before the machine, so it is destroyed after the machine and still collects what
  // the teardown reports.
  Reports()
      : previous(set_red_zone_reporter([this](const std::string& l) { lines.push_back(l); })) {}
  ~Reports() { set_red_zone_reporter(previous); }
  std::vector<std::string> lines;
  RedZoneReporter previous;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The base constructor has initialised the memory unit by the time the body runs. Storing the
// detection result in the global lets the EMS calls be used without an output device.
struct EmsUnits : SoundUnits {
  EmsUnits() {
    std::uint16_t found = 0;
    EXPECT_EQ(sound::ems_detect(found), 0);
    sound::ems_present = found;
  }
};

}  // namespace

TEST(RedZones, HeapBlockOverrunsAreCaughtWithTheirOwner) {
  struct Case {
    const char* what;
    std::function<void(Machine&, FarPtr)> damage;  // on a 100-byte block at the FarPtr
    std::optional<std::string> report;
  };
  // The size word takes the 4 bytes in front of the block, so p - 5 is the first guard byte below
  // it and is reported as start-1. Past the end, p + 100 is end+0 and p + 115 is end+15.
  const Case cases[] = {
      {"untouched", [](Machine&, FarPtr) {}, std::nullopt},
      {"every byte written",
       [](Machine& m, FarPtr p) {
         for (std::uint32_t i = 0; i < 100; ++i) m.write8(p.linear() + i, 0xFD);
       },
       std::nullopt},
      {"one byte past", [](Machine& m, FarPtr p) { m.write8(p.linear() + 100, 0); },
       "sample 3 (tests/sound/red_zones_test.cpp:"},
      {"a byte further on", [](Machine& m, FarPtr p) { m.write8(p.linear() + 100 + 15, 0); },
       "written past its end (1 guard byte changed, nearest at end+15)"},
      {"one byte before the size word", [](Machine& m, FarPtr p) { m.write8(p.linear() - 5, 0); },
       "written before its start (1 guard byte changed, nearest at start-1)"},
  };
  for (const Case& c : cases) {
    // Red zones go on before the machine and its heap exist, and go off last, since locals are
    // destroyed in reverse order.
    const ScopedRedZones on(true);
    Reports reports;
    SoundUnits units;
    FarPtr block;
    {
      // The owner's scope ends before the damage is done, yet the report must still name it: the
      // name belongs to the allocation, not to the moment of the free.
      const MemoryOwner owner("sample 3");
      ASSERT_EQ(sound::mem_alloc(100, block), 0);
    }
    c.damage(*units.machine, block);
    EXPECT_EQ(sound::mem_free(block), 0);
    if (!c.report) {
      // The message is evaluated only when the expectation fails, so front() is never called on an
      // empty list.
      EXPECT_TRUE(reports.lines.empty()) << c.what << ": " << reports.lines.front();
      continue;
    }
    ASSERT_EQ(reports.lines.size(), 1u) << c.what;
    const std::string& line = reports.lines.front();
    EXPECT_TRUE(contains(line, *c.report)) << c.what << ": " << line;
    // 100 bytes asked for plus the 4-byte size word.
    EXPECT_TRUE(contains(line, "the heap block of 104 bytes")) << line;
    EXPECT_TRUE(contains(line, "owned by sample 3")) << line;
    EXPECT_TRUE(contains(line, "found when it was freed")) << line;
  }
}

TEST(RedZones, DoubleFreeAndDamageLeftAtExitAreReported) {
  const ScopedRedZones on(true);
  Reports reports;
  SoundUnits units;
  {
    FarPtr freed, kept;
    ASSERT_EQ(sound::mem_alloc(10, freed), 0);
    {
      const MemoryOwner owner("pattern 12");
      ASSERT_EQ(sound::mem_alloc(64, kept), 0);
    }
    EXPECT_EQ(sound::mem_free(freed), 0);
    // Taken after the first, valid free, so memory given back by the second one would show as a
    // difference.
    const std::uint32_t largest = heap_max_avail();
    (void)sound::mem_free(freed);
    ASSERT_EQ(reports.lines.size(), 1u);
    EXPECT_TRUE(contains(reports.lines[0], "is freed but was not allocated")) << reports.lines[0];
    EXPECT_EQ(heap_max_avail(), largest) << "a second free gives nothing back";
    // The first byte past the 64-byte block. The block is never freed, which leaves the check at
    // exit as the one to find it.
    units.machine->write8(kept.linear() + 64, 0x55);
  }
  EXPECT_THROW(halt(0), ProgramExit);  // the program ends with the block still held
  ASSERT_EQ(reports.lines.size(), 2u);
  EXPECT_TRUE(contains(reports.lines[1], "owned by pattern 12")) << reports.lines[1];
  EXPECT_TRUE(contains(reports.lines[1], "found at exit")) << reports.lines[1];
}

TEST(RedZones, EmsBlockOverrunIsCaughtWhenFreed) {
  const ScopedRedZones on(true);
  Reports reports;
  EmsUnits units;
  FarPtr first, second, at;
  {
    const MemoryOwner owner("pattern 12");
    ASSERT_EQ(sound::ems_alloc(1000, first), 0);
  }
  // 65000 bytes leave only 536 of the 65536 for guards.
  ASSERT_EQ(sound::ems_alloc(65000, second), 0);  // near 64 KiB the guards shrink to fit
  ASSERT_EQ(sound::ems_map(first, at), 0);
  EXPECT_EQ(at.offset, RED_ZONE_SIZE) << "the caller's bytes start after the guard";
  for (std::uint32_t i = 0; i < 1000; ++i) units.machine->write8(at.linear() + i, 0x11);
  EXPECT_EQ(sound::ems_free(second), 0);
  EXPECT_TRUE(reports.lines.empty());
  // Mapped again, because an EMS address holds only while its block's pages are in the page frame
  // and the other block has been handled since.
  ASSERT_EQ(sound::ems_map(first, at), 0);
  units.machine->write8(at.linear() + 1000, 0x22);
  EXPECT_EQ(sound::ems_free(first), 0);
  ASSERT_EQ(reports.lines.size(), 1u);
  EXPECT_TRUE(contains(reports.lines[0], "the EMS block of 1000 bytes")) << reports.lines[0];
  EXPECT_TRUE(contains(reports.lines[0], "owned by pattern 12")) << reports.lines[0];
  EXPECT_TRUE(contains(reports.lines[0], "written past its end")) << reports.lines[0];
  (void)sound::ems_free_all();
}

TEST(RedZones, WithoutThemBlocksKeepTheirPlaces) {
  std::vector<std::uint32_t> places[2];
  // The index is both the red zone setting and the slot in places, so both runs make the same
  // allocations.
  for (int on = 0; on < 2; ++on) {
    const ScopedRedZones zones(on == 1);
    Reports reports;
    SoundUnits units;
    for (std::uint16_t size : {1, 100, 4000}) {
      FarPtr p;
      ASSERT_EQ(sound::mem_alloc(size, p), 0);
      places[on].push_back(p.linear());
    }
    units.machine->write8(places[on].back() + 4000, 0);  // unseen without red zones
    (void)sound::mem_free(FarPtr::from_linear(places[on].back()));
    EXPECT_EQ(reports.lines.empty(), on == 0);
  }
  // Each block starts 4 bytes after its size word and the steps are multiples of 16: 1 + 4 rounds
  // up to 16, giving 0x10014, and 100 + 4 to 112 (0x70), giving 0x10084.
  EXPECT_EQ(places[0], (std::vector<std::uint32_t>{0x10004, 0x10014, 0x10084}));
  EXPECT_NE(places[0], places[1]);
}

#ifndef NDEBUG
TEST(RedZones, RecordViewsStayInsideTheirBlock) {
  const ScopedRedZones on(true);
  Reports reports;
  SoundUnits units;
  FarPtr p;
  ASSERT_EQ(sound::mem_alloc(sizeof(sound::EmsBlock), p), 0);
  far_record<sound::EmsBlock>(p).size = 1;
  EXPECT_TRUE(reports.lines.empty());
  // The record fills its block exactly, so a view starting 2 bytes later ends 2 bytes past it.
  // Making the view is enough for the report; nothing is read or written through it.
  far_record<sound::EmsBlock>(FarPtr{static_cast<std::uint16_t>(p.offset + 2), p.segment});
  ASSERT_EQ(reports.lines.size(), 1u);
  EXPECT_TRUE(contains(reports.lines[0], "lies outside the memory it was given"))
      << reports.lines[0];
}
#endif
