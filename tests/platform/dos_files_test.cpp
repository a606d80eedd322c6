// DOS files on the host: sharing modes between handles and between processes (on host locks),
// names that never leave the folder, the current directory and the program's own file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/dos_calls.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// Runs DOS file calls against a scratch host folder that plays drive C: and checks the DOS
// results, in places also what the host file holds afterwards. Each test first puts its files in
// the folder, then builds a TestMachine whose dos_dir points there. The dos_* calls and the raw
// int 21h requests both act on that current machine, so the small helpers that go through
// machine() work only while a TestMachine is alive.
MachineConfig in_dir(const fs::path& dir) {
  MachineConfig c;
  c.dos_dir = dir.string();
  return c;
}

// Binary mode keeps CR and LF as they are on disk. A file that cannot be opened gives an empty
// string, so a comparison with real text fails.
std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Takes a linear address, not segment and offset, and writes text.size() + 1 bytes: DOS finds the
// end of a name by its zero byte.
void put_string(std::uint32_t at, std::string_view text) {
  for (char c : text) machine().write8(at++, static_cast<std::uint8_t>(c));
  machine().write8(at, 0);
}

// Function 59h tells the precise reason behind a general error such as access denied. Ask straight
// after the failure, before another DOS call can replace the answer.
std::uint16_t extended_error() {
  Regs r;
  r.ax = 0x5900;
  machine().int86(0x21, r);
  return r.ax;
}

TEST(DosSharing, DenyModesBetweenTwoOpens) {
  struct Case {
    std::uint8_t first, second;
    bool second_admitted;
  };
  // The check runs both ways: the second open's access against the first's deny mode, and its deny
  // mode against the access the first already has. In the fifth row the second only reads, yet
  // fails, because it denies writing to a first open that can write.
  const Case cases[] = {
      {DOS_READ | DOS_DENY_WRITE, DOS_READ | DOS_DENY_NONE, true},
      {DOS_READ | DOS_DENY_WRITE, DOS_WRITE | DOS_DENY_NONE, false},
      {DOS_READ_WRITE | DOS_DENY_ALL, DOS_READ | DOS_DENY_NONE, false},
      {DOS_READ_WRITE | DOS_DENY_NONE, DOS_READ_WRITE | DOS_DENY_NONE, true},  // UserOn.BBS
      {DOS_READ_WRITE | DOS_DENY_NONE, DOS_READ | DOS_DENY_WRITE, false},
      {DOS_READ | DOS_DENY_NONE, DOS_READ | DOS_DENY_READ, false},
      {DOS_WRITE | DOS_DENY_NONE, DOS_READ | DOS_DENY_READ, true},
      {DOS_READ, DOS_READ_WRITE | DOS_DENY_ALL, false},  // compatibility mode still reads
      {DOS_READ, DOS_READ_WRITE, true},
  };
  ScratchDir dir_scratch("dos_sharing");
  const fs::path& dir = dir_scratch.path();
  { std::ofstream(dir / "USERON.BBS") << "x"; }
  TestMachine m(in_dir(dir));
  for (const Case& c : cases) {
    std::uint16_t a = 0, b = 0;
    ASSERT_EQ(dos_open("useron.bbs", c.first, a), 0);
    // The other letter case is deliberate: both spellings must reach one file, or the deny modes
    // would never meet.
    std::uint16_t err = dos_open("USERON.BBS", c.second, b);
    if (c.second_admitted) {
      EXPECT_EQ(err, 0) << std::hex << int(c.first) << " then " << int(c.second);
      EXPECT_EQ(dos_close(b), 0);
    } else {
      EXPECT_EQ(err, DOS_ACCESS_DENIED) << std::hex << int(c.first) << " then " << int(c.second);
      EXPECT_EQ(extended_error(), DOS_SHARING_VIOLATION);
    }
    // The first handle must go before the next row, or its deny mode would carry over into that
    // row.
    EXPECT_EQ(dos_close(a), 0);
  }
  std::uint16_t h = 0;
  // Access codes end at 2 and sharing modes at 4 (40h), so 03h and the 5 in 50h are refused
  // although nobody holds the file.
  EXPECT_EQ(dos_open("USERON.BBS", 0x03, h), DOS_INVALID_ACCESS);
  EXPECT_EQ(dos_open("USERON.BBS", 0x50, h), DOS_INVALID_ACCESS);
}

TEST(DosFiles, ExtendedOpenCreatesOpensOrReplaces) {
  ScratchDir scratch("dos_6c");
  { std::ofstream(scratch.path() / "PAGESTAT.RA") << "3\r\n"; }
  TestMachine m(in_dir(scratch.path()));
  struct Case {
    const char* name;
    // The low digit says what to do with an existing file (0 fail, 1 open, 2 replace), the high
    // digit with a missing one (0 fail, 1 create). 12h therefore replaces or creates.
    std::uint8_t action;
    std::uint16_t error, done;  // done: CX, 1 opened, 2 created, 3 replaced
    std::uintmax_t size_after;
  };
  // The rows share one folder, so their order counts: NEW.RA must be refused before the next row
  // creates it, and PAGESTAT.RA keeps its 3 bytes until the last row empties it.
  const Case cases[] = {
      {"PAGESTAT.RA", 0x01, 0, 1, 3},
      {"PAGESTAT.RA", 0x00, DOS_FILE_EXISTS, 0, 3},
      {"NEW.RA", 0x01, DOS_FILE_NOT_FOUND, 0, 0},
      {"NEW.RA", 0x10, 0, 2, 0},
      {"PAGESTAT.RA", 0x12, 0, 3, 0},
  };
  for (const Case& c : cases) {
    put_string(DOS_TRANSFER_AREA.linear(), c.name);
    Regs r;
    r.ax = 0x6C00;
    r.bx = DOS_READ_WRITE | DOS_DENY_NONE;
    r.dx = c.action;
    // This call takes the name in DS:SI, because DX already carries the action.
    r.ds = DOS_TRANSFER_AREA.segment;
    r.si = DOS_TRANSFER_AREA.offset;
    m->int86(0x21, r);
    if (c.error != 0) {
      EXPECT_TRUE(r.carry()) << c.name << " " << int(c.action);
      EXPECT_EQ(r.ax, c.error) << c.name << " " << int(c.action);
      continue;
    }
    ASSERT_FALSE(r.carry()) << c.name << " " << int(c.action);
    EXPECT_EQ(r.cx, c.done) << c.name << " " << int(c.action);
    EXPECT_EQ(dos_close(r.ax), 0);
    EXPECT_EQ(fs::file_size(scratch.path() / c.name), c.size_after) << c.name;
  }
}

// Function 5Ch takes 32-bit values as register pairs, high word first: offset in CX:DX, length in
// SI:DI. Offset 214 gives CX 0 and DX 214. Returns 0 on success, otherwise the DOS error from AX.
std::uint16_t record_lock(std::uint16_t handle, bool lock, std::uint32_t offset,
                          std::uint32_t length) {
  Regs r;
  r.ax = lock ? 0x5C00 : 0x5C01;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(offset >> 16);
  r.dx = static_cast<std::uint16_t>(offset);
  r.si = static_cast<std::uint16_t>(length >> 16);
  r.di = static_cast<std::uint16_t>(length);
  machine().int86(0x21, r);
  return r.carry() ? r.ax : 0;
}

// Two nodes on one file of 214-byte records: each locks its own record; the other's stays
// out of reach until it is unlocked.
TEST(DosSharing, RecordLocksKeepOtherOpensOut) {
  ScratchDir scratch("dos_records");
  { std::ofstream(scratch.path() / "USERON.BBS") << std::string(3 * 214, 'x'); }
  TestMachine m(in_dir(scratch.path()));
  std::uint16_t a = 0, b = 0;
  ASSERT_EQ(dos_open("USERON.BBS", DOS_READ_WRITE | DOS_DENY_NONE, a), 0);
  ASSERT_EQ(dos_open("USERON.BBS", DOS_READ_WRITE | DOS_DENY_NONE, b), 0);
  // This locks bytes 214 to 427. The try at 300 to 309 falls inside, while the one at 428 starts
  // just past the end.
  EXPECT_EQ(record_lock(a, true, 214, 214), 0);
  EXPECT_EQ(record_lock(b, true, 300, 10), DOS_LOCK_VIOLATION);  // overlaps a's record
  EXPECT_EQ(record_lock(b, true, 428, 214), 0);                  // its own record is free
  std::uint32_t pos = 0, done = 0;
  char buf[214];
  ASSERT_EQ(dos_seek(b, 214, DosSeek::start, pos), 0);
  // A refused transfer reports only access denied; the lock shows up as the reason in the extended
  // error.
  EXPECT_EQ(dos_read_host(b, buf, sizeof buf, done), DOS_ACCESS_DENIED);
  EXPECT_EQ(extended_error(), DOS_LOCK_VIOLATION);
  EXPECT_EQ(dos_write_host(b, buf, sizeof buf, done), DOS_ACCESS_DENIED);
  // Handle a still stands at the start of the file, so without this seek the write would land in
  // the first record.
  ASSERT_EQ(dos_seek(a, 214, DosSeek::start, pos), 0);
  EXPECT_EQ(dos_write_host(a, "node 1", 6, done), 0);              // the holder itself may
  // Unlocking needs the exact offset and length that were locked; a part of the range is refused
  // and the lock stays, as the next call shows.
  EXPECT_EQ(record_lock(a, false, 214, 100), DOS_LOCK_VIOLATION);  // not the range it locked
  EXPECT_EQ(record_lock(a, false, 214, 214), 0);
  // Seeks again so that the read starts at the record wherever the refused transfers left the
  // position.
  ASSERT_EQ(dos_seek(b, 214, DosSeek::start, pos), 0);
  EXPECT_EQ(dos_read_host(b, buf, 6, done), 0);
  EXPECT_EQ(std::string(buf, done), "node 1");
  EXPECT_EQ(dos_close(a), 0);
  EXPECT_EQ(dos_close(b), 0);
}

TEST(DosSharing, AHeldFileIsNeitherEmptiedNorDeleted) {
  ScratchDir dir_scratch("dos_held");
  const fs::path& dir = dir_scratch.path();
  { std::ofstream(dir / "EXITINFO.BBS") << "record"; }
  TestMachine m(in_dir(dir));
  std::uint16_t held = 0, h = 0;
  ASSERT_EQ(dos_open("EXITINFO.BBS", DOS_READ_WRITE | DOS_DENY_ALL, held), 0);
  EXPECT_EQ(dos_create("EXITINFO.BBS", h), DOS_ACCESS_DENIED);
  EXPECT_EQ(dos_delete("EXITINFO.BBS"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("EXITINFO.BBS", "OTHER.BBS"), DOS_ACCESS_DENIED);
  // Read from the host side, since a DOS open would be refused while the file is held with deny
  // all.
  EXPECT_EQ(file_text(dir / "EXITINFO.BBS"), "record");
  EXPECT_EQ(dos_close(held), 0);
  // The same rename now succeeds, which shows that the open handle was what stood in the way.
  EXPECT_EQ(dos_rename("EXITINFO.BBS", "OTHER.BBS"), 0);
  EXPECT_EQ(dos_delete("other.bbs"), 0);
}

// Another process (a second node) holds the file; this one sees its deny mode until it ends.
TEST(DosSharing, TwoProcessesSeeEachOthersDenyModes) {
  ScratchDir dir_scratch("dos_nodes");
  const fs::path& dir = dir_scratch.path();
  { std::ofstream(dir / "EXITINFO.BBS") << "node"; }
  // One pipe for each direction: held tells the parent that the child has made its open, release
  // tells the child that it may end.
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  // The fork comes before either side builds its machine, so neither process inherits open DOS
  // handles from the other.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 1;
    {
      // The inner block destroys this machine before _exit, which runs no destructors.
      TestMachine other(in_dir(dir));
      std::uint16_t h = 0;
      if (dos_open("EXITINFO.BBS", DOS_READ | DOS_DENY_WRITE, h) == 0) code = 0;
      char c = 'h';
      // Sent even when the open failed, so that the parent does not wait for ever; the failure
      // travels in the exit code.
      if (write(held[1], &c, 1) != 1) code = 1;
      if (read(release[0], &c, 1) != 1) code = 1;
    }
    // _exit keeps the child from running on into the parent's tests or tearing down the scratch
    // folder they share.
    _exit(code);
  }
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1);
  {
    TestMachine m(in_dir(dir));
    std::uint16_t h = 0;
    EXPECT_EQ(dos_open("EXITINFO.BBS", DOS_READ_WRITE | DOS_DENY_NONE, h), DOS_ACCESS_DENIED);
    EXPECT_EQ(extended_error(), DOS_SHARING_VIOLATION);
    EXPECT_EQ(dos_delete("EXITINFO.BBS"), DOS_ACCESS_DENIED);
    ASSERT_EQ(dos_open("EXITINFO.BBS", DOS_READ | DOS_DENY_NONE, h), 0);  // reading is fine
    EXPECT_EQ(dos_close(h), 0);
    // The release must come before waitpid, or parent and child would wait for each other.
    ASSERT_EQ(write(release[1], "r", 1), 1);
    int status = 0;
    // Once the child has been reaped its hold on the file is gone, so the deny-all open below
    // cannot race with its exit.
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dos_open("EXITINFO.BBS", DOS_READ_WRITE | DOS_DENY_ALL, h), 0);  // it has gone
    EXPECT_EQ(dos_close(h), 0);
  }
  for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);
}

TEST(DosPaths, NamesStayInsideTheFolder) {
  ScratchDir dir_scratch("dos_paths");
  const fs::path& dir = dir_scratch.path();
  fs::create_directories(dir / "Sub");
  { std::ofstream(dir / "Sub" / "File.txt") << "in sub"; }
  { std::ofstream(dir / "root.txt") << "in root"; }
  TestMachine m(in_dir(dir));
  struct Case {
    const char* name;
    const char* content;  // null: not found
  };
  // Going up from the root stays at the root: \SUB\..\..\ROOT.TXT enters SUB, returns to the root
  // with the first "..", and the second changes nothing. An unknown drive or directory is an
  // error, not a fallback to the root.
  const Case cases[] = {
      {"ROOT.TXT", "in root"},
      {"c:\\sub\\file.txt", "in sub"},
      {"SUB/FILE.TXT", "in sub"},
      {"..\\..\\..\\ROOT.TXT", "in root"},
      {"\\SUB\\..\\..\\ROOT.TXT", "in root"},
      {"D:\\ROOT.TXT", nullptr},
      {"NOSUCH\\ROOT.TXT", nullptr},
  };
  for (const Case& c : cases) {
    std::uint16_t h = 0;
    std::uint16_t err = dos_open(c.name, DOS_READ, h);
    if (c.content == nullptr) {
      EXPECT_NE(err, 0) << c.name;
      continue;
    }
    ASSERT_EQ(err, 0) << c.name;
    // Larger than the longest content (7 bytes), so got shows the file's full length and not a
    // cut-off read.
    char buf[16] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(dos_read_host(h, buf, sizeof buf, got), 0);
    EXPECT_EQ(std::string(buf, got), c.content) << c.name;
    EXPECT_EQ(dos_close(h), 0);
  }
}

TEST(DosPaths, CurrentDriveAndDirectory) {
  ScratchDir dir_scratch("dos_cwd");
  const fs::path& dir = dir_scratch.path();
  fs::create_directories(dir / "Doors" / "Story");
  { std::ofstream(dir / "Doors" / "Story" / "DATA.DAT") << "d"; }
  TestMachine m(in_dir(dir));
  Regs r;
  r.ax = 0x1900;
  m->int86(0x21, r);
  EXPECT_EQ(r.al(), 2);  // C:
  EXPECT_EQ(dos_current_dir(), "C:\\");
  EXPECT_EQ(dos_change_dir("doors\\story"), 0);
  // The path comes back in capitals although the host folders are named Doors and Story.
  EXPECT_EQ(dos_current_dir(), "C:\\DOORS\\STORY");
  std::uint16_t h = 0;
  EXPECT_EQ(dos_open("DATA.DAT", DOS_READ, h), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_change_dir(".."), 0);
  EXPECT_EQ(dos_current_dir(), "C:\\DOORS");
  EXPECT_EQ(dos_change_dir("..\\..\\.."), 0);  // stops at the root
  EXPECT_EQ(dos_current_dir(), "C:\\");
  EXPECT_EQ(dos_change_dir("NOSUCH"), DOS_PATH_NOT_FOUND);
  // A file named as a directory fails like a missing one, and neither failure moves the current
  // directory.
  EXPECT_EQ(dos_change_dir("C:\\DOORS\\STORY\\DATA.DAT"), DOS_PATH_NOT_FOUND);
  EXPECT_EQ(dos_current_dir(), "C:\\");
  r.ax = 0x4700;
  // Function 47h counts drives from 1, with 0 for the current one, while 19h above counts from 0:
  // C: is 3 here and 2 there.
  r.dx = 4;  // D: does not exist
  r.ds = DOS_TRANSFER_AREA.segment;
  r.si = DOS_TRANSFER_AREA.offset;
  m->int86(0x21, r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, DOS_INVALID_DRIVE);
}

TEST(DosPaths, TheProgramsOwnNameReachesTheExecutable) {
  ScratchDir dir_scratch("dos_self");
  const fs::path& dir = dir_scratch.path();
  fs::create_directories(dir / "SUB");
  // The executable lies in a folder of its own, outside the DOS drive, so only the configured
  // program name can lead to it.
  ScratchDir exe_scratch("dos_self_exe");
  fs::path exe = exe_scratch.path() / "doorstory";
  { std::ofstream(exe, std::ios::binary) << "ELF...then the appended data"; }
  MachineConfig c = in_dir(dir);
  c.program_name = "DOORSTOR.EXE";
  c.program_host_path = exe.string();
  TestMachine m(c);
  EXPECT_EQ(dos_program_path(), "C:\\DOORSTOR.EXE");
  std::uint16_t h = 0;
  ASSERT_EQ(dos_open("c:\\doorstor.exe", DOS_READ | DOS_DENY_WRITE, h), 0);
  std::uint32_t pos = 0;
  // "appended data" is 13 bytes long, so 13 back from the end is where it starts, as a program
  // finds data attached to its own file.
  EXPECT_EQ(dos_seek(h, -13, DosSeek::end, pos), 0);
  char buf[13];
  std::uint32_t got = 0;
  EXPECT_EQ(dos_read_host(h, buf, 13, got), 0);
  EXPECT_EQ(std::string(buf, got), "appended data");
  EXPECT_EQ(dos_close(h), 0);
  // Never written, emptied, deleted or renamed through DOS.
  EXPECT_EQ(dos_open("DOORSTOR.EXE", DOS_READ_WRITE, h), DOS_ACCESS_DENIED);
  EXPECT_EQ(dos_create("DOORSTOR.EXE", h), DOS_ACCESS_DENIED);
  EXPECT_EQ(dos_delete("DOORSTOR.EXE"), DOS_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("DOORSTOR.EXE", "X.EXE"), DOS_ACCESS_DENIED);
  // Checked on the host file itself, which must still hold every byte after the four refusals.
  EXPECT_EQ(file_text(exe), "ELF...then the appended data");
  // Only the root's name is the program.
  ASSERT_EQ(dos_change_dir("SUB"), 0);
  // From SUB the bare name means C:\SUB\DOORSTOR.EXE, which does not exist; the leading backslash
  // in the next open leads back to the root's name.
  EXPECT_EQ(dos_open("DOORSTOR.EXE", DOS_READ, h), DOS_FILE_NOT_FOUND);
  EXPECT_EQ(dos_open("\\DOORSTOR.EXE", DOS_READ, h), 0);
  EXPECT_EQ(dos_close(h), 0);
}

}  // namespace
