// The EMS driver at interrupt level: detection header, allocation limits and statuses, and
// page mapping that keeps every byte written through the frame with its logical page.
#include "platform/services/ems.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_machine.h"

namespace {

Regs ems(Machine& m, std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  m.int86(0x67, r);
  return r;
}

std::uint16_t allocate(Machine& m, std::uint16_t pages) {
  Regs r = ems(m, 0x4300, pages);
  EXPECT_EQ(r.ah(), EMS_OK);
  return r.dx;
}

void map(Machine& m, std::uint8_t physical, std::uint16_t logical, std::uint16_t handle) {
  EXPECT_EQ(ems(m, static_cast<std::uint16_t>(0x4400 | physical), logical, handle).ah(), EMS_OK);
}

std::uint32_t frame(std::uint8_t physical, std::uint16_t offset = 0) {
  return FarPtr{0, EMS_PAGE_FRAME_SEGMENT}.linear() + physical * EMS_PAGE_SIZE + offset;
}

std::string device_name(Machine& m) {
  FarPtr vector = m.get_vector(0x67);
  std::string name;
  for (std::uint32_t i = 0; i < 8; ++i)
    name.push_back(static_cast<char>(m.read8(FarPtr{0x0A, vector.segment}.linear() + i)));
  return name;
}

}  // namespace

TEST(EmsDriver, FoundThroughDeviceHeaderInItsOwnSegment) {
  TestMachine m;
  EXPECT_EQ(m->get_vector(0x67).segment, EMS_DRIVER_SEGMENT);
  EXPECT_EQ(device_name(*m), "EMMXXXX0");
  EXPECT_EQ(ems(*m, 0x4000).ah(), EMS_OK);
  EXPECT_EQ(ems(*m, 0x4100).bx, EMS_PAGE_FRAME_SEGMENT);
  Regs pages = ems(*m, 0x4200);
  EXPECT_EQ(pages.bx, 256);  // 4096 KiB by default
  EXPECT_EQ(pages.dx, 256);
  EXPECT_EQ(ems(*m, 0x4600).al(), 0x40);
  EXPECT_EQ(ems(*m, 0x4E03).al(), 16);

  MachineConfig none;
  none.ems_kib = 0;
  TestMachine bare(none);
  EXPECT_NE(device_name(*bare), "EMMXXXX0");
}

TEST(EmsDriver, AllocationStatuses) {
  MachineConfig config;
  config.ems_kib = 1024;  // 64 pages
  TestMachine m(config);
  EXPECT_EQ(ems(*m, 0x4300, 0).ah(), EMS_ZERO_PAGES);
  EXPECT_EQ(ems(*m, 0x4300, 65).ah(), EMS_MORE_PAGES_THAN_EXIST);
  std::uint16_t big = allocate(*m, 60);
  EXPECT_EQ(ems(*m, 0x4200).bx, 4);
  EXPECT_EQ(ems(*m, 0x4300, 5).ah(), EMS_MORE_PAGES_THAN_FREE);
  EXPECT_EQ(ems(*m, 0x4500, 0, big).ah(), EMS_OK);
  EXPECT_EQ(ems(*m, 0x4200).bx, 64);
  EXPECT_EQ(ems(*m, 0x4500, 0, big).ah(), EMS_INVALID_HANDLE);
  EXPECT_EQ(ems(*m, 0x4400, 0, big).ah(), EMS_INVALID_HANDLE);

  std::uint16_t h = allocate(*m, 4);
  EXPECT_EQ(ems(*m, 0x4404, 0, h).ah(), EMS_PHYSICAL_PAGE_OUT_OF_RANGE);
  EXPECT_EQ(ems(*m, 0x4400, 4, h).ah(), EMS_LOGICAL_PAGE_OUT_OF_RANGE);
  EXPECT_EQ(ems(*m, 0x4700).ah(), EMS_UNDEFINED_FUNCTION);
  EXPECT_EQ(ems(*m, 0x4E07).ah(), EMS_INVALID_SUBFUNCTION);
}

TEST(EmsDriver, RunsOutOfHandlesBeforePages) {
  TestMachine m;  // 256 pages, handles 1..254
  for (int i = 0; i < EMS_MAX_HANDLES - 1; ++i) allocate(*m, 1);
  EXPECT_EQ(ems(*m, 0x4300, 1).ah(), EMS_NO_MORE_HANDLES);
}

TEST(EmsDriver, DataWrittenThroughTheFrameStaysWithItsPage) {
  TestMachine m;
  std::uint16_t a = allocate(*m, 4);
  std::uint16_t b = allocate(*m, 4);
  map(*m, 0, 0, a);
  m->write32(frame(0, 100), 0xA1A2A3A4);
  map(*m, 0, 0, b);  // a's page leaves the frame
  EXPECT_EQ(m->read32(frame(0, 100)), 0u);
  m->write32(frame(0, 100), 0xB1B2B3B4);
  map(*m, 0, 0, a);
  EXPECT_EQ(m->read32(frame(0, 100)), 0xA1A2A3A4u);
  // The same logical page asked for in a second window shows there with its data.
  map(*m, 1, 0, a);
  EXPECT_EQ(m->read32(frame(1, 100)), 0xA1A2A3A4u);
  m->write8(frame(1, 0), 0x5A);
  map(*m, 2, 0, b);
  EXPECT_EQ(m->read32(frame(2, 100)), 0xB1B2B3B4u);
  map(*m, 3, 0, a);
  EXPECT_EQ(m->read8(frame(3, 0)), 0x5A);
  // Logical page k of a four-page handle in window k: one 64 KiB run through the frame.
  for (std::uint8_t k = 0; k < 4; ++k) map(*m, k, k, b);
  m->write16(frame(1, 0x3FFF), 0x1234);  // straddles windows 1 and 2
  for (std::uint8_t k = 0; k < 4; ++k) map(*m, k, k, a);
  for (std::uint8_t k = 0; k < 4; ++k) map(*m, k, 3 - k, b);
  EXPECT_EQ(m->read8(frame(2, 0x3FFF)), 0x34);  // logical 1 now in window 2
  EXPECT_EQ(m->read8(frame(1, 0)), 0x12);       // logical 2 now in window 1
}

// The saved map is the same whether its 16 bytes lie within one page of memory or across a
// page edge; putting back the map that stands changes nothing, and a corrupt one maps nothing.
TEST(EmsDriver, PageMapSaveAndRestore) {
  for (const FarPtr save : {FarPtr{0, 0x0900}, FarPtr{0x3FFA, 0}}) {
    SCOPED_TRACE(save.linear());
    TestMachine m;
    std::uint16_t a = allocate(*m, 4);
    std::uint16_t b = allocate(*m, 4);
    map(*m, 0, 0, a);
    map(*m, 1, 1, a);
    m->write8(frame(1, 7), 0x11);
    auto page_map = [&](std::uint16_t function) {
      Regs r;
      r.ax = function;
      r.es = r.ds = save.segment;
      r.di = r.si = save.offset;
      m->int86(0x67, r);
      return r.ah();
    };
    EXPECT_EQ(page_map(0x4E00), EMS_OK);
    EXPECT_EQ(m->read16(save.linear()), a);  // window 0: handle a, logical page 0
    EXPECT_EQ(m->read16(save.linear() + 2), 0);
    EXPECT_EQ(m->read16(save.linear() + 6), 1);
    EXPECT_EQ(m->read16(save.linear() + 8), 0xFFFF);  // window 2: nothing mapped
    map(*m, 1, 0, b);                                 // window 1 shows b, window 0 keeps a
    m->write8(frame(1, 7), 0x22);
    map(*m, 0, 1, b);

    EXPECT_EQ(page_map(0x4E01), EMS_OK);
    EXPECT_EQ(m->read8(frame(1, 7)), 0x11);
    EXPECT_EQ(page_map(0x4E01), EMS_OK);  // the map that stands
    EXPECT_EQ(m->read8(frame(1, 7)), 0x11);
    map(*m, 1, 0, b);
    EXPECT_EQ(m->read8(frame(1, 7)), 0x22);

    m->write16(save.linear() + 12, 200);  // window 3: a handle that does not exist
    EXPECT_EQ(page_map(0x4E01), EMS_MAP_ARRAY_CORRUPT);
    EXPECT_EQ(m->read8(frame(1, 7)), 0x22);  // window 1 was not put back either
  }
}

TEST(EmsDriver, WindowsAreViewsOfTheirPagesNotCopies) {
  TestMachine m;
  std::uint16_t h = allocate(*m, 4);
  map(*m, 0, 2, h);
  map(*m, 3, 2, h);  // two windows onto one page: one set of bytes
  m->write8(frame(0, 9), 0x77);
  EXPECT_EQ(m->read8(frame(3, 9)), 0x77);
  // A host pointer into window k of a handle mapped in order runs straight on into window
  // k+1, also for a handle allocated where a freed one left a hole too small for it.
  std::uint16_t hole = allocate(*m, 1);
  allocate(*m, 1);
  EXPECT_EQ(ems(*m, 0x4500, 0, hole).ah(), EMS_OK);
  std::uint16_t run = allocate(*m, 4);
  for (std::uint8_t k = 0; k < 4; ++k) map(*m, k, k, run);
  for (std::uint32_t i = 0; i < 4 * EMS_PAGE_SIZE; i += 4096)
    m->write8(frame(0) + i, static_cast<std::uint8_t>(1 + (i >> 12)));
  const std::uint8_t* p = m->host_ptr(frame(0));
  for (std::uint32_t i = 0; i < 4 * EMS_PAGE_SIZE; i += 4096)
    EXPECT_EQ(p[i], static_cast<std::uint8_t>(1 + (i >> 12))) << i;
  // Unmapped, the frame shows the machine's own memory there again.
  EXPECT_EQ(ems(*m, 0x4400, EMS_UNMAP, run).ah(), EMS_OK);
  EXPECT_EQ(m->read8(frame(0)), 0);
}
