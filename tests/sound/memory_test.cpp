// Sample and buffer memory: conventional blocks with their limits and the fatal message, and
// the EMS block allocator with its page mapping, cache and save/restore bracket.
#include <gtest/gtest.h>

#include <vector>

#include "mixer_rig.h"
#include "platform/runtime/far_record.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "platform/services/ems.h"
#include "tests/support/scoped_red_zones.h"

namespace {

// Counts the EMS driver calls by function, chaining to the driver.
struct EmsCallLog {
  // The driver vector is read in the member initialiser, before the body installs the counting
  // handler. Read afterwards, it would hold the handler itself, which would then chain to itself
  // without end. The handler captures this object, so the log must be destroyed before the
  // machine; the tests declare it after the units for that reason.
  explicit EmsCallLog(Machine& m) : machine(m), driver(m.get_vector(0x67)) {
    m.set_vector(0x67, m.install_native([this](Regs& r) {
      // The registers are copied before the driver runs, so the log holds what the caller asked
      // for and not the results that come back in the same registers.
      calls.push_back(r);
      machine.call_far(driver, r);
    }));
  }
  ~EmsCallLog() { machine.set_vector(0x67, driver); }
  // Picks out the calls of function 44h, which maps one page each: AL is the physical page, BX the
  // logical page and DX the handle.
  std::vector<Regs> maps() const {
    std::vector<Regs> out;
    for (const Regs& r : calls)
      if (r.ah() == 0x44) out.push_back(r);
    return out;
  }
  Machine& machine;
  FarPtr driver;
  std::vector<Regs> calls;
};

// Gives the code with which the body ended the program, or -1 if it simply returned, so a fatal
// path that fails to fire can't pass for an expected 1 or 8.
int exit_code_of(auto&& body) {
  try {
    body();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return -1;
}

// Sound units with EMS in use. ems_detect reports through its argument, and the result is stored
// in ems_present here by hand. The destructor body runs before that of SoundUnits, so the blocks
// are released while the machine still exists.
struct EmsUnits : SoundUnits {
  EmsUnits() {
    std::uint16_t found = 0;
    EXPECT_EQ(sound::ems_detect(found), 0);
    EXPECT_EQ(found, 1);
    sound::ems_present = found;
  }
  ~EmsUnits() { (void)sound::ems_free_all(); }
  const sound::EmsBlock& block(FarPtr b) { return far_record<sound::EmsBlock>(b); }
  // A block refers to its handle record through owner, and that record holds the number the driver
  // knows. Two blocks share a handle exactly when these numbers agree.
  std::uint16_t handle_of(FarPtr b) { return far_record<sound::EmsHandle>(block(b).owner).handle; }
};

}  // namespace

TEST(ConventionalMemory, BlockCarriesItsSizeAndFreesCompletely) {
  SoundUnits u;
  std::uint32_t before = heap_mem_avail();
  FarPtr p;
  ASSERT_EQ(sound::mem_alloc(1000, p), 0);
  EXPECT_EQ(p.offset, sound::MEM_BLOCK_HEADER);
  // The word at the start of the header is the size asked for, without the header's own bytes.
  EXPECT_EQ(u.machine->read16(p.linear() - sound::MEM_BLOCK_HEADER), 1000);
  EXPECT_LT(heap_mem_avail(), before);
  EXPECT_EQ(sound::mem_free(p), 0);
  EXPECT_EQ(heap_mem_avail(), before);
  EXPECT_EQ(sound::mem_free(NIL_PTR), 1);
}

TEST(ConventionalMemory, OversizedRequestFailsQuietly) {
  SoundUnits u;
  // Starts as a non-nil pointer, so the check below proves that the failed call cleared it.
  FarPtr p{1, 1};
  EXPECT_EQ(sound::mem_alloc(65530, p), 1);
  EXPECT_TRUE(p.is_nil());
  EXPECT_EQ(u.machine->stdout_transcript(), "");
}

TEST(ConventionalMemory, ExhaustedHeapEndsTheProgramInTextMode) {
  MachineConfig small;
  // 16 KiB is 16384 bytes, less than the 20000 asked for. That request is within the size limit,
  // so it fails for want of heap and takes the fatal path, unlike the oversized one.
  small.heap_kib = 16;
  SoundUnits u(small);
  std::vector<std::uint16_t> modes;
  // Stands in for the video interrupt without chaining. Function 0 sets the mode in AL, so the
  // list shows that mode 3, text, was set exactly once.
  u.machine->set_vector(0x10, u.machine->install_native([&](Regs& r) {
    if (r.ah() == 0x00) modes.push_back(r.al());
  }));
  FarPtr p;
  EXPECT_EQ(exit_code_of([&] { (void)sound::mem_alloc(20000, p); }), 8);
  EXPECT_EQ(u.machine->stdout_transcript(), "Not enough conventional memory!\r\n");
  EXPECT_EQ(modes, std::vector<std::uint16_t>{3});
  // Room for the size but not for the header in front of it is no room either.
  SoundUnits tight(small);
  EXPECT_EQ(exit_code_of(
                [&] { (void)sound::mem_alloc(static_cast<std::uint16_t>(heap_max_avail()), p); }),
            8);
}

TEST(EmsBlocks, PackFirstFitIntoHandlesAndMapTheirPages) {
  const ScopedRedZones bare(false);  // the exact layout and driver calls
  EmsUnits u;
  EmsCallLog log(*u.machine);
  FarPtr a, b, c;
  // 40000 + 25536 = 65536, so the first two blocks fill one handle to the last byte. The third
  // finds no room there and opens a second handle at offset 0.
  ASSERT_EQ(sound::ems_alloc(40000, a), 0);
  ASSERT_EQ(sound::ems_alloc(25536, b), 0);
  ASSERT_EQ(sound::ems_alloc(10000, c), 0);
  EXPECT_EQ(u.block(a).offset, 0);
  EXPECT_EQ(u.block(b).offset, 40000);  // ends exactly at 65 536
  EXPECT_EQ(u.block(c).offset, 0);
  EXPECT_EQ(u.handle_of(a), u.handle_of(b));
  EXPECT_NE(u.handle_of(c), u.handle_of(a));

  log.calls.clear();
  FarPtr at;
  ASSERT_EQ(sound::ems_map(b, at), 0);
  EXPECT_EQ(at, (FarPtr{40000, EMS_PAGE_FRAME_SEGMENT}));
  auto maps = log.maps();
  // Pages are 16384 bytes. The block covers 40000 to 65535, and 40000 / 16384 = 2 while 65535 /
  // 16384 = 3, so pages 2 and 3 are enough.
  ASSERT_EQ(maps.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(maps[i].al(), 2 + i);  // physical page
    EXPECT_EQ(maps[i].bx, 2 + i);    // logical page of the same number
    EXPECT_EQ(maps[i].dx, u.handle_of(b));
  }
  log.calls.clear();
  ASSERT_EQ(sound::ems_map(c, at), 0);
  maps = log.maps();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].al(), 0);
  EXPECT_EQ(maps[0].dx, u.handle_of(c));
  // The block after a's end lies in page 2: mapping a brings in pages 0, 1 and 2.
  log.calls.clear();
  ASSERT_EQ(sound::ems_map(a, at), 0);
  EXPECT_EQ(log.maps().size(), 3u);
}

TEST(EmsBlocks, CacheMapsAPageOncePerPass) {
  const ScopedRedZones bare(false);  // the exact layout and driver calls
  EmsUnits u;
  FarPtr a, b;
  ASSERT_EQ(sound::ems_alloc(100, a), 0);
  ASSERT_EQ(sound::ems_alloc(200, b), 0);
  EmsCallLog log(*u.machine);
  FarPtr at;
  (void)sound::ems_cache_on();
  // The blocks lie at 0 to 99 and 100 to 299 of the same handle, both in page 0. With the cache
  // on, the second mapping finds the page in place and makes no driver call.
  ASSERT_EQ(sound::ems_map(a, at), 0);
  ASSERT_EQ(sound::ems_map(b, at), 0);
  EXPECT_EQ(at, (FarPtr{100, EMS_PAGE_FRAME_SEGMENT}));
  EXPECT_EQ(log.maps().size(), 1u);
  (void)sound::ems_cache_off();
  // With the cache off the page is mapped again, although it is still in the frame. The log was
  // not cleared, so the count goes from 1 to 2.
  ASSERT_EQ(sound::ems_map(b, at), 0);
  EXPECT_EQ(log.maps().size(), 2u);
}

TEST(EmsBlocks, FreedRoomIsReusedAndAnEmptyHandleReleased) {
  const ScopedRedZones bare(false);  // the exact layout and driver calls
  EmsUnits u;
  std::uint32_t all = sound::ems_free_bytes();
  FarPtr a, b, small;
  ASSERT_EQ(sound::ems_alloc(30000, a), 0);
  ASSERT_EQ(sound::ems_alloc(20000, b), 0);
  // Free room drops by a whole handle and not by the 50000 bytes asked for: space left inside an
  // open handle is not counted.
  EXPECT_EQ(sound::ems_free_bytes(), all - sound::EMS_HANDLE_BYTES);
  ASSERT_EQ(sound::ems_free(a), 0);
  FarPtr first = far_record<sound::EmsHandle>(sound::ems_first_handle()).first_block;
  EXPECT_EQ(u.block(first).offset, 0);
  EXPECT_EQ(u.block(first).used, 0);
  EXPECT_EQ(u.block(first).size, 30000);

  ASSERT_EQ(sound::ems_alloc(10000, small), 0);  // first fit: split the free block at offset 0
  // The split keeps the freed record for the new block. The other 30000 - 10000 = 20000 bytes get
  // a record of their own, linked between it and b in both directions.
  EXPECT_EQ(small, first);
  EXPECT_EQ(u.block(small).size, 10000);
  FarPtr rest = u.block(small).next;
  EXPECT_EQ(u.block(rest).offset, 10000);
  EXPECT_EQ(u.block(rest).size, 20000);
  EXPECT_EQ(u.block(rest).used, 0);
  EXPECT_EQ(u.block(rest).next, b);
  EXPECT_EQ(u.block(b).previous, rest);

  ASSERT_EQ(sound::ems_free(b), 0);
  ASSERT_EQ(sound::ems_free(small), 0);  // the last used block: the handle goes back to the driver
  EXPECT_TRUE(sound::ems_first_handle().is_nil());
  EXPECT_EQ(sound::ems_free_bytes(), all);
}

TEST(EmsBlocks, MainProgramMappingSurvivesABracketedPass) {
  EmsUnits u;
  FarPtr mine, other;
  // Two blocks of 60000 bytes can't share 65536, so each has its own handle and both compete for
  // the same page frame.
  ASSERT_EQ(sound::ems_alloc(60000, mine), 0);
  ASSERT_EQ(sound::ems_alloc(60000, other), 0);
  FarPtr at;
  ASSERT_EQ(sound::ems_map(mine, at), 0);
  u.machine->write32(at.linear() + 50000, 0xCAFEF00D);

  ASSERT_EQ(sound::ems_save_map(), 0);
  (void)sound::ems_cache_on();
  ASSERT_EQ(sound::ems_map(other, at), 0);
  u.machine->write32(at.linear() + 50000, 0x12345678);
  (void)sound::ems_cache_off();
  ASSERT_EQ(sound::ems_restore_map(), 0);

  // The second mapping has overwritten the pointer, so this reads through the address at which the
  // other block was seen. Without the restore it would give 12345678h.
  EXPECT_EQ(u.machine->read32(at.linear() + 50000), 0xCAFEF00Du);
  // Mapping the other block again shows that the write during the pass reached that block's own
  // pages.
  ASSERT_EQ(sound::ems_map(other, at), 0);
  EXPECT_EQ(u.machine->read32(at.linear() + 50000), 0x12345678u);
}

TEST(EmsBlocks, RequireEndsTheProgramWhenTooLittleIsFree) {
  EmsUnits u;
  sound::ems_require(4096u * 1024);  // all of it: returns
  // One byte over the total is the smallest request that must fail. The exit code is 1 here,
  // against 8 for conventional memory.
  EXPECT_EQ(exit_code_of([] { sound::ems_require(4096u * 1024 + 1); }), 1);
  EXPECT_EQ(u.machine->stdout_transcript(), "Not enough expanded memory!\r\n");
}

TEST(EmsBlocks, NoDriverMeansNotFound) {
  MachineConfig none;
  none.ems_kib = 0;
  SoundUnits u(none);
  // A value that detection can't leave by chance. A missing driver counts as a result and not as
  // an error: the call returns 0 and stores 0.
  std::uint16_t found = 7;
  EXPECT_EQ(sound::ems_detect(found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(sound::ems_present, 0);
}
