// EXITINFO.BBS read and written back, UserOn.BBS, and what the exit handler does.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <random>
#include <regex>

#include "door/door_init.h"
#include "door/door_state.h"
#include "door/exitinfo.h"
#include "door/exitinfo_file.h"
#include "door/node_files.h"
#include "door/system_log.h"
#include "platform/runtime/runtime.h"
#include "tests/support/door_rig.h"
#include "tests/support/host_commands.h"

using namespace door;

namespace {
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
  // The generator gives the same sequence for the same seed everywhere, so a seed named in a
  // failure can be run again.
  std::mt19937 r(seed);
  std::vector<std::uint8_t> b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(r());
  return b;
}
}  // namespace

TEST(DropFile, CodecGivesBackEveryByteItDoesNotOwn) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // Random bytes also produce string lengths larger than their fields and leftovers behind short
    // strings; these have to survive decoding and encoding too.
    std::vector<std::uint8_t> bytes = random_bytes(EXITINFO_SIZE, seed);
    ExitInfoRecord r;
    exitinfo_decode(bytes, r);
    auto out = exitinfo_encode(r);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin())) << "seed " << seed;
  }
}

TEST(DropFile, FieldsSitAtTheirOffsets) {
  auto bytes = exitinfo_bytes([](auto& b) {
    put_u16_at(b, 0, 2400);
    put_pstring_at(b, 241, "Jane Doe");
    put_u16_at(b, 691, 100);
    put_u16_at(b, 721, 12);
    put_u16_at(b, 1293, 45);
    b[675] = 0x0A;
    b[676] = 0x02;
    b[2263] = 3;
  });
  ExitInfoRecord r;
  exitinfo_decode(bytes, r);
  EXPECT_EQ(r.baud, 2400);
  EXPECT_EQ(r.user_name, "Jane Doe");
  EXPECT_EQ(r.security, 100);
  EXPECT_EQ(r.minutes_used, 12);
  EXPECT_EQ(r.minutes_left, 45);
  EXPECT_EQ(r.status_page, 3);
  // The two bytes of this value differ, so a swapped order would show: 0x34 at 1293, then 0x12.
  r.minutes_left = 0x1234;
  // A negative count keeps its two's complement form: -2 is 0xFFFE, stored as FE FF.
  r.minutes_used = -2;
  r.record_time = "09:05";
  auto out = exitinfo_encode(r);
  EXPECT_EQ(out[1293], 0x34);
  EXPECT_EQ(out[1294], 0x12);
  EXPECT_EQ(out[721], 0xFE);
  EXPECT_EQ(out[722], 0xFF);
  // The time field is a length byte at 1307 and five characters up to 1312. The literal is split
  // because the 0 after the escape is a hex digit.
  EXPECT_EQ(std::string(out.begin() + 1307, out.begin() + 1313),
            "\x05"
            "09:05");
}

TEST(DropFile, ReadWriteRoundTripChangesOnlyTheLibrarysFields) {
  DoorRig rig("roundtrip");
  std::vector<std::uint8_t> original = random_bytes(EXITINFO_SIZE, 7);
  // The minutes must not be left to chance, because a 0 is read as 1.
  put_u16_at(original, 1293, 30);
  original[1307] = 5;
  rig.write_file("EXITINFO.BBS", original);
  // The record time is taken from this clock when the record is written, which gives 09:05 below.
  rig.dos->hour = 9;
  rig.dos->minute = 5;
  int code = rig.run([] {
    state.exitinfo_path = "EXITINFO.BBS";
    door_read_exitinfo();
    exitinfo.minutes_left = 29;
    exitinfo.minutes_used = static_cast<std::int16_t>(exitinfo.minutes_used + 1);
    door_write_exitinfo();
  });
  EXPECT_EQ(code, 0);
  std::string back = rig.read_file("EXITINFO.BBS");
  ASSERT_EQ(back.size(), EXITINFO_SIZE);
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < EXITINFO_SIZE; ++i)
    if (static_cast<std::uint8_t>(back[i]) != original[i]) changed.push_back(i);
  // Bytes may change only in minutes used (721), minutes left (1293) and the record time (1307). A
  // byte that happens to get its old value is not in the list, so this checks where changes are
  // allowed, not that each one took place.
  for (std::size_t i : changed)
    EXPECT_TRUE((i >= 721 && i <= 722) || (i >= 1293 && i <= 1294) || (i >= 1307 && i <= 1312))
        << "byte " << i << " changed";
  EXPECT_EQ(back.substr(1308, 5), "09:05");
}

TEST(DropFile, ShortFileZeroMinutesAndTheTerminalBits) {
  DoorRig rig("short");
  auto bytes = exitinfo_bytes([](auto& b) {
    b[675] = 0x08;
    b[676] = 0x02;
  });
  // The cut falls after the terminal bits at 675 and 676 but before the minutes at 1293, so the
  // bits are read and the minutes count as 0.
  bytes.resize(700);
  rig.write_file("EXITINFO.BBS", bytes);
  rig.run([] {
    state.exitinfo_path = "EXITINFO.BBS";
    door_read_exitinfo();
    EXPECT_EQ(exitinfo.minutes_left, 1) << "0 minutes left is taken as 1";
    EXPECT_TRUE(state.ansi);
    EXPECT_TRUE(state.avatar);
    door_write_exitinfo();
  });
  // Writing back fills the file up to its full size again.
  EXPECT_EQ(rig.read_file("EXITINFO.BBS").size(), EXITINFO_SIZE);
}

TEST(DropFile, MissingFilesEndTheDoorWithTheirMessages) {
  DoorRig rig("missing");
  EXPECT_EQ(rig.run([] {
    state.exitinfo_path = "EXITINFO.BBS";
    door_read_exitinfo();
  }),
            0);
  EXPECT_NE(machine().stdout_transcript().find("\xfe Error opening EXITINFO.BBS! (READ)"),
            std::string::npos);
  EXPECT_EQ(rig.run([] {
    state.exitinfo_path = "GONE\\EXITINFO.BBS";
    // No read came before in this run, so the flag is set by hand to get as far as the write.
    state.exitinfo_read = true;
    door_write_exitinfo();
  }),
            0);
  const std::string& t = machine().stdout_transcript();
  EXPECT_NE(t.find("Error while opening: GONE\\EXITINFO.BBS (Write)\r\nPlease check this out and "
                   "run again.\r\n\a\a\a"),
            std::string::npos);
  // A failed write must not create the folder it was meant for.
  EXPECT_FALSE(rig.exists("GONE"));
}

TEST(DropFile, UserOnEntryIsWrittenInPlaceLeavingOtherNodesAlone) {
  DoorRig rig("useron");
  // Three entries full of x make a stray byte in a neighbour's entry visible.
  std::string others(214 * 3, 'x');
  rig.write_file("UserOn.BBS", others);
  rig.run([] {
    exitinfo.user_name = "Jane Doe";
    exitinfo.handle = "jd";
    exitinfo.location = "Ghent";
    // The index counts from 0, so 1 is the middle entry, bytes 214 to 427.
    state.useron_index = 1;
    door_update_useron();
  });
  std::string back = rig.read_file("UserOn.BBS");
  ASSERT_EQ(back.size(), others.size());
  EXPECT_EQ(back.substr(0, 214), others.substr(0, 214));
  EXPECT_EQ(back.substr(428), others.substr(428));
  EXPECT_EQ(back.substr(214, 9), "\x08Jane Doe");
  // The handle lies 36 bytes into the entry and the location 75, each with its length byte in
  // front.
  EXPECT_EQ(back.substr(214 + 36, 3), "\x02jd");
  EXPECT_EQ(back.substr(214 + 75, 6), "\x05Ghent");
}

TEST(DoorExit, RunTimeErrorIsLoggedWithItsAddressAndTheDropFileStillGoesBack) {
  DoorRig rig("runtime_error");
  rig.write_file("EXITINFO.BBS", exitinfo_bytes(nullptr));
  int code = rig.run([] {
    state.exitinfo_path = "EXITINFO.BBS";
    state.log_file = "DOOR.LOG";
    state.local_mode = true;
    door_read_exitinfo();
    exitinfo.minutes_left = 17;
    exitinfo.status_page = 10;
    // This flag makes the exit count as a door's exit; the next test shows that nothing is touched
    // without it.
    state.door_active = true;
    // The offset is given first and the segment second, while the log shows them as
    // segment:offset, 1A2B:00C3.
    run_error_at(200, FarPtr{0x00C3, 0x1A2B});
  });
  EXPECT_EQ(code, 200);
  std::string log = rig.read_file("DOOR.LOG");
  EXPECT_NE(log.find("Runtime error 200 at 1A2B:00C3 within door, back to the BBS.\r\n"),
            std::string::npos)
      << log;
  // Nothing above calls the write, so the 17 can only have come from the exit handler.
  EXPECT_EQ(static_cast<std::uint8_t>(rig.read_file("EXITINFO.BBS")[1293]), 17);
}

TEST(DoorExit, NonZeroCodeWithoutErrorLogsOnlyTheLeavingAndDoorModeOffTouchesNoFile) {
  DoorRig rig("quiet_exit");
  rig.write_file("EXITINFO.BBS", exitinfo_bytes(nullptr));
  EXPECT_EQ(rig.run([] {
    state.exitinfo_path = "EXITINFO.BBS";
    state.log_file = "DOOR.LOG";
    state.local_mode = true;
    door_read_exitinfo();
    exitinfo.status_page = 10;
    state.door_active = true;
    // An exit code of 3 alone is no run-time error, so the log must name the leaving and nothing
    // more.
    halt(3);
  }),
            3);
  std::string log = rig.read_file("DOOR.LOG");
  EXPECT_EQ(log.find("Runtime error"), std::string::npos) << log;
  EXPECT_NE(log.find(" left the door."), std::string::npos) << log;
  // The log of the first run has to go, or the check for DOOR.LOG below would find it.
  std::filesystem::remove(rig.dir / "DOOR.LOG");
  std::string before = rig.read_file("EXITINFO.BBS");
  // Everything a wrongly run door exit would act on is there: a readable drop file with a
  // changed record, and this node's UserDoes file.
  rig.write_file("UserDoes.1", "in a door\r\n");
  // door_active is not set in this run, and that is what the exit has to respect.
  EXPECT_EQ(rig.run([] {
    state.log_file = "DOOR.LOG";
    state.exitinfo_path = "EXITINFO.BBS";
    state.node = 1;
    door_read_exitinfo();
    // If the read had failed, an unchanged file at the end would prove nothing.
    EXPECT_TRUE(state.exitinfo_read);
    exitinfo.minutes_left = 99;
  }),
            0);
  EXPECT_FALSE(rig.exists("DOOR.LOG"));
  EXPECT_EQ(rig.read_file("EXITINFO.BBS"), before);
  EXPECT_TRUE(rig.exists("UserDoes.1"));
}

TEST(SystemLog, LinesInBothFormsAndOutsideTextKeptOnOneLine) {
  DoorRig rig("log");
  rig.dos->hour = 14;
  rig.dos->minute = 3;
  rig.dos->second = 9;
  rig.run([] {
    state.node = 3;
    state.log_file = "node*n.log";
    // The asterisk becomes the node number and the name is put in capitals.
    EXPECT_EQ(log_file_name(), "NODE3.LOG");
    EXPECT_EQ(log_line("Carrier lost."), "> 25-Dec 14:03:09 RA03 Carrier lost.");
    config.short_log = true;
    // The short form leaves out the date and the node, and two spaces remain before the text.
    EXPECT_EQ(log_line("x"), "> 14:03:09  x");
    // A control character is written as a caret and the character 64 places up: 13 becomes ^M, 10
    // becomes ^J and 27 becomes ^[. Text from outside therefore cannot start a new line in the
    // log.
    EXPECT_EQ(log_line("evil\r\nname\x1b[2J"), "> 14:03:09  evil^M^Jname^[[2J");
    EXPECT_EQ(log_write("one"), 0);
    EXPECT_EQ(log_write("two"), 0);
  });
  EXPECT_EQ(rig.read_file("NODE3.LOG"), "> 14:03:09  one\r\n> 14:03:09  two\r\n");
}

// Nodes sharing one log append every line whole: none lost, none spliced into another, each
// node's lines in their order.
TEST(SystemLog, ManyNodesAppendingToOneLogKeepEveryLineWhole) {
  DoorRig rig("shared-log");
  constexpr int NODES = 4, LINES = 2000;
  std::vector<pid_t> children;
  for (int node = 1; node <= NODES; ++node) {
    // The child inherits the rig's folder, so all nodes append to the same file.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failed = 0;
      rig.run([&] {
        state.node = static_cast<std::uint8_t>(node);
        state.log_file = "SHARED.LOG";
        for (int i = 0; i < LINES; ++i)
          failed +=
              log_write("line " + std::to_string(i) + " of node " + std::to_string(node)) != 0;
      });
      // An exit status keeps only eight bits, so 256 failures would look like 0; hence the plain 0
      // or 1. _exit also skips the destructors, which leaves the rig to the parent.
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    bool ended = wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 1200);
    // A child that had to be killed is still waited for, so that no zombie is left.
    if (!ended) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node " << pid;
  }
  const std::string log = rig.read_file("SHARED.LOG");
  const std::regex whole(R"(> \d\d-\w\w\w \d\d:\d\d:\d\d RA0(\d) line (\d+) of node (\d))");
  // The node number is the index, so slot 0 stays unused.
  std::array<int, NODES + 1> next{};
  int lines = 0;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end at byte " << at;
    std::string line = log.substr(at, end - at);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    const int node = std::stoi(m[1]);
    // The node stands in the line twice, once from the log's prefix and once from the text; a
    // splice of two nodes' lines could make them differ.
    ASSERT_EQ(std::stoi(m[3]), node) << line;
    // Each node's count must go up by one from 0, which shows a gap, a repeat or a swap.
    EXPECT_EQ(std::stoi(m[2]), next[static_cast<std::size_t>(node)]++) << line;
    ++lines;
    at = end + 2;
  }
  // Lines missing at a node's end leave no gap behind them, so the total is needed too.
  EXPECT_EQ(lines, NODES * LINES);
}

// On a full disk (here a file size limit) a line that does not fit is cut off again and the
// failure reported; the next line that fits follows the last whole one.
TEST(SystemLog, ALineThatDoesNotFitIsNotWrittenAndSaysSo) {
  DoorRig rig("full-log");
  rig.write_file("FULL.LOG", std::string("> earlier line\r\n"));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending us
    // Bit 1 means the long line was reported as written, bit 2 that the short one failed.
    int code = 0;
    rig.run([&] {
      state.node = 1;
      state.log_file = "FULL.LOG";
      config.short_log = true;
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      // Only the soft limit is lowered; the hard one stays, so the child may raise it again.
      const rlim_t was = limit.rlim_cur;
      // The earlier line takes 16 bytes. The time prefix alone needs 12, so the line has to stop
      // part way and be cut back.
      limit.rlim_cur = 16 + 10;  // room for 10 more bytes
      setrlimit(RLIMIT_FSIZE, &limit);
      if (log_write("a line longer than the room that is left") == 0) code |= 1;
      limit.rlim_cur = was;
      setrlimit(RLIMIT_FSIZE, &limit);
      if (log_write("fits") != 0) code |= 2;
    });
    _exit(code);
  }
  int status = -1;
  ASSERT_TRUE(wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 300));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the cut line was reported as written";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the line that fits was not written";
  const std::string log = rig.read_file("FULL.LOG");
  EXPECT_EQ(log.substr(0, 16), "> earlier line\r\n");
  EXPECT_NE(log.find("fits\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("longer"), std::string::npos) << log;
  // Two line ends: the earlier line and the one that fits, with nothing left of the cut one.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// A door killed after any DOS write of its drop file's write-back leaves the old record or the
// new one, never a mix: here the name (first KiB) and the minutes left (second) both change.
TEST(DropFile, AWriteBackKilledAtAnyWriteLeavesTheOldRecordOrTheNew) {
  const std::vector<std::uint8_t> before = exitinfo_bytes([](auto& b) {
    put_pstring_at(b, 241, "Jane Doe");
    put_u16_at(b, 1293, 30);
  });
  // The undisturbed run and the killed ones share these steps, so their results can be compared
  // byte for byte. This also needs the same clock in each rig, as the record time is written too.
  auto write_back = [] {
    state.exitinfo_path = "EXITINFO.BBS";
    door_read_exitinfo();
    exitinfo.user_name = "John Roe";
    exitinfo.minutes_left = 12;
    door_write_exitinfo();
  };
  std::string after;
  {
    DoorRig rig("torn-whole");
    rig.write_file("EXITINFO.BBS", before);
    rig.run(write_back);
    after = rig.read_file("EXITINFO.BBS");
  }
  const std::string old_record(before.begin(), before.end());
  // If the write-back changed nothing, every check below would pass without testing anything.
  ASSERT_NE(after, old_record);
  for (int kill_after = 1; kill_after <= 3; ++kill_after) {
    DoorRig rig("torn");
    rig.write_file("EXITINFO.BBS", before);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int writes = 0;
      rig.dos->after_write = [&](std::uint16_t, std::uint16_t) {
        // SIGKILL cannot be caught, so no exit handler gets to repair the file afterwards.
        if (++writes == kill_after) ::raise(SIGKILL);
      };
      rig.run(write_back);
      _exit(0);
    }
    int status = -1;
    // The status is not checked: a write-back with fewer writes than kill_after ends by itself,
    // and then the new record is the right result.
    ASSERT_TRUE(wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 300));
    const std::string left = rig.read_file("EXITINFO.BBS");
    EXPECT_TRUE(left == old_record || left == after)
        << "killed after write " << kill_after << ": a mixed record";
  }
}
