// The program's environment and memory block, host programs run by load-and-execute (no shell
// between the command tail and the program), the DOS clock and DESQview.
#include "platform/services/dos_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/dos_calls.h"
#include "platform/services/desqview.h"
#include "platform/services/dos_clock.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

Regs dos(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0,
         std::uint16_t es = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.es = es;
  machine().int86(0x21, r);
  return r;
}

TEST(DosProcess, EnvironmentIsCaseBlind) {
  MachineConfig c;
  c.environment = {{"COMSPEC", "/bin/sh"}, {"blaster", "A220 I5 D1"}};
  TestMachine m(c);
  EXPECT_EQ(dos_getenv("comspec"), "/bin/sh");
  EXPECT_EQ(dos_getenv("BLASTER"), "A220 I5 D1");
  EXPECT_FALSE(dos_getenv("PATH"));
  EXPECT_EQ(dos(0x6200).bx, PSP_SEGMENT);
}

TEST(DosProcess, CommandTailInTheProgramsPrefix) {
  struct Case {
    std::string given;
    std::string tail;
  };
  const std::string long_line(200, 'x');
  for (const Case& k : {Case{"", ""}, Case{"/D/tmp/node1 /N1", " /D/tmp/node1 /N1"},
                        Case{long_line, " " + long_line.substr(0, 125)}}) {
    SCOPED_TRACE(k.given);
    MachineConfig c;
    c.command_line = k.given;
    TestMachine m(c);
    const std::uint32_t at = FarPtr{0, PSP_SEGMENT}.linear() + 0x80;
    std::string tail;
    for (std::uint32_t i = 0; i < machine().read8(at); ++i)
      tail.push_back(static_cast<char>(machine().read8(at + 1 + i)));
    EXPECT_EQ(tail, k.tail);
    EXPECT_EQ(machine().read8(at + 1 + static_cast<std::uint32_t>(tail.size())), '\r');
  }
}

TEST(DosProcess, ResizeTheProgramsBlock) {
  TestMachine m;
  Regs r = dos(0x4A00, 0x2000, 0, 0, PSP_SEGMENT);
  EXPECT_FALSE(r.carry());
  r = dos(0x4A00, 0xFFFF, 0, 0, PSP_SEGMENT);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);  // not enough memory; BX says how much there is
  EXPECT_EQ(r.bx, MEMORY_TOP_SEGMENT - PSP_SEGMENT);
  r = dos(0x4A00, 0x100, 0, 0, 0x1234);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 9);  // not a block DOS gave out
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DosProcess, ExecuteRunsTheProgramWithItsWordsAsTheyAre) {
  ScratchDir dir_scratch("dos_exec");
  const fs::path& dir = dir_scratch.path();
  {
    std::ofstream script(dir / "ARGS.SH");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > seen.txt\nexit 7\n";
  }
  fs::permissions(dir / "ARGS.SH", fs::perms::owner_all);
  MachineConfig c;
  c.dos_dir = dir.string();
  c.environment = {{"COMSPEC", "/bin/sh"}};
  TestMachine m(c);
  // Caller-chosen text with everything a shell would act on stays plain words.
  ASSERT_EQ(dos_exec("args.sh", "Joe \"O'Brien & Co\" ;|&$`x` $(id) 'q'"), 0);
  EXPECT_EQ(file_text(dir / "seen.txt"), "[Joe]\n[O'Brien & Co]\n[;|&$`x`]\n[$(id)]\n['q']\n");
  EXPECT_EQ(dos_exit_code(), 7);
  EXPECT_EQ(dos_exit_code(), 0);  // read once
  // The command interpreter with /C takes the rest as its command line, as COMMAND.COM does.
  ASSERT_EQ(dos_exec("/bin/sh", "/C exit 3"), 0);
  EXPECT_EQ(dos_exit_code(), 3);
  EXPECT_EQ(dos_exec("NOSUCH.EXE", ""), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(dos_exec("args.sh", std::string(MAX_COMMAND_TAIL, 'x')), 0);
  EXPECT_EQ(dos_exec("args.sh", std::string(MAX_COMMAND_TAIL + 1, 'x')), DOS_INVALID_FORMAT);
  EXPECT_EQ(dos_exec("../../bin/sh", ""), DOS_FILE_NOT_FOUND);  // names stay inside the drive
}

TEST(DosProcess, ARunnerTakesOverTheChild) {
  TestMachine m;
  std::vector<std::string> seen;
  m.pc().dos.set_program_runner([&](const std::vector<std::string>& argv, const fs::path&) {
    seen = argv;
    return HostProgramResult{true, 0, 0, 42};
  });
  ASSERT_EQ(dos_exec("/bin/true", "a  b"), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"/bin/true", "a", "b"}));
  EXPECT_EQ(dos_exit_code(), 42);
}

TEST(DosClock, FixedStartRunsOnWithVirtualTime) {
  MachineConfig c;
  c.dos_date_time = 20811 * 86400LL + 23 * 3600 + 59 * 60 + 50;  // 2026-12-24 23:59:50
  TestMachine m(c);
  DosDateTime t = dos_date_time();
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 24);
  EXPECT_EQ(t.weekday, 4);  // Thursday
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 23 * 3600 + 59 * 60 + 50);
  m->wait_until(m->now() + 15 * NS_PER_SECOND);
  t = dos_date_time();
  EXPECT_EQ(t.day, 25);
  EXPECT_EQ(t.weekday, 5);
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 5);
}

// The host's clock gives local time: the zone's offset from UTC at the clock's start, however
// late the zone is first looked at (asked, or set first).
TEST(DosClock, HostClockIsLocalTimeFromItsStart) {
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved != nullptr ? saved : "";
  ::setenv("TZ", "QRN-5:30", 1);  // 5 h 30 min east of UTC, no summer time
  ::tzset();
  auto seconds_of = [](const DosDateTime& d) {
    return days_from_civil(d.year, d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 +
           d.second;
  };
  constexpr std::int64_t OFFSET = 5 * 3600 + 30 * 60;
  const std::int64_t before = std::time(nullptr) + OFFSET;
  DosClock asked(std::nullopt);
  DosClock set(std::nullopt);
  const std::int64_t after = std::time(nullptr) + OFFSET;
  const std::int64_t seen = seconds_of(asked.at(0));
  EXPECT_GE(seen, before);
  EXPECT_LE(seen, after);
  // An hour of virtual time later it is an hour later, not an hour and the offset again.
  EXPECT_EQ(seconds_of(asked.at(3600 * NS_PER_SECOND)), seen + 3600);
  ASSERT_TRUE(set.set_time(0, 12, 34, 56, 0));
  const DosDateTime t = set.at(0);
  EXPECT_EQ(t.hour * 3600 + t.minute * 60 + t.second, 12 * 3600 + 34 * 60 + 56);
  EXPECT_EQ(seconds_of(t) / 86400, seen / 86400);  // the local day stands
  if (saved != nullptr)
    ::setenv("TZ", saved_tz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(DosClock, SettingChecksTheCalendar) {
  TestMachine m;
  struct Case {
    int year, month, day;
    bool ok;
  };
  const Case dates[] = {{2028, 2, 29, true},   {2027, 2, 29, false}, {2000, 2, 29, true},
                        {1979, 12, 31, false}, {2026, 13, 1, false}, {2026, 4, 31, false},
                        {2026, 4, 30, true}};
  for (const Case& d : dates) {
    Regs r;
    r.ax = 0x2B00;
    r.cx = static_cast<std::uint16_t>(d.year);
    r.set_dh(static_cast<std::uint8_t>(d.month));
    r.set_dl(static_cast<std::uint8_t>(d.day));
    m->int86(0x21, r);
    EXPECT_EQ(r.al(), d.ok ? 0 : 0xFF) << d.year << "-" << d.month << "-" << d.day;
  }
  Regs t;
  t.ax = 0x2D00;
  t.cx = 0x0C22;  // 12:34
  t.dx = 0x3800;  // 56.00
  m->int86(0x21, t);
  EXPECT_EQ(t.al(), 0);
  DosDateTime now = dos_date_time();
  EXPECT_EQ(now.year, 2026);  // the last date set stands
  EXPECT_EQ(now.month, 4);
  EXPECT_EQ(now.hour * 60 + now.minute, 12 * 60 + 34);
  t.ax = 0x2D00;
  t.cx = 0x1800;  // 24:00 does not exist
  m->int86(0x21, t);
  EXPECT_EQ(t.al(), 0xFF);
}

TEST(DesqView, AbsentUnlessConfigured) {
  TestMachine m;
  Regs r = dos(0x2B01, 0, 0x4445, 0x5351);
  EXPECT_EQ(r.al(), 0xFF);  // an impossible date, nothing more
  Regs v;
  v.ax = 0xFE00;
  v.es = TEXT_SEGMENT;
  v.di = 0;
  m->int86(0x10, v);
  EXPECT_EQ(v.es, TEXT_SEGMENT);
  EXPECT_EQ(m->text_screen_linear(), std::uint32_t{TEXT_SEGMENT} << 4);
}

TEST(DesqView, PresentAnswersGivesAShadowScreenAndTheTimeSlice) {
  MachineConfig c;
  c.desqview = true;
  TestMachine m(c);
  Regs r = dos(0x2B01, 0, 0x4445, 0x5351);
  EXPECT_NE(r.al(), 0xFF);
  EXPECT_EQ(r.bx, 0x0234);
  m->write8(std::uint32_t{TEXT_SEGMENT} << 4, 'Q');
  Regs v;
  v.ax = 0xFE00;
  v.es = TEXT_SEGMENT;
  m->int86(0x10, v);
  EXPECT_EQ(v.es, DESQVIEW_SHADOW_SEGMENT);
  EXPECT_EQ(v.di, 0);
  EXPECT_EQ(m->read8(FarPtr{0, DESQVIEW_SHADOW_SEGMENT}.linear()), 'Q');  // the window's screen
  EXPECT_EQ(m->text_screen_linear(), (FarPtr{0, DESQVIEW_SHADOW_SEGMENT}.linear()));
  dos_write_console("Z");  // the BIOS writes into the window too
  EXPECT_EQ(m->read8(FarPtr{0, DESQVIEW_SHADOW_SEGMENT}.linear()), 'Z');
  VirtualTime before = m->now();
  Regs s;
  s.ax = 0x1000;
  m->int86(0x15, s);
  EXPECT_GT(m->now(), before);
  EXPECT_LE(m->now(), before + 55 * NS_PER_MS);
}

}  // namespace
