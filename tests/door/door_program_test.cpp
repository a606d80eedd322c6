// The test door as a whole, through the launcher on the sim clock, with a caller on a FOSSIL
// test double: how a call ends (carrier, time, inactivity, the sysop's keys), the shell around
// a host command, the sysop's status pages, and two nodes sharing one system folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "door/door_state.h"
#include "platform/pc.h"
#include "platform/runtime/crt.h"
#include "tests/door/program/test_door.h"
#include "tests/support/door_rig.h"
#include "tests/support/scheduled_actions.h"

namespace {
// Plays whole calls of the test door in simulated time, then checks what the caller got, what was
// logged and what went back into the drop file. A Call writes the drop file when it is built,
// run() hands keys and timed events to the launcher, and the results are read before the Call goes
// and deletes its folder. The doubles live only between the launcher's start and exit hooks, so
// events are listed beforehand and the caller's text is copied out at exit. The last two tests
// start the testdoor binary in processes of its own instead.
constexpr VirtualTime seconds(std::uint64_t s) {
  return s * 1000 * NS_PER_MS;
}

// Fill the event lists and setup before run(), because the start hook goes through them once.
struct Call {
  std::filesystem::path dir = door_scratch_dir("program");
  // These three are bound to the machine that launch() builds, so they are empty before on_start
  // and again after on_exit.
  std::optional<FakeFossil> fossil;
  std::optional<DosHooks> dos;
  std::optional<ScheduledActions> actions;
  std::function<void(Machine&)> setup;
  std::vector<std::string> bar_rows;  // snapshots of the bar's upper row
  std::vector<std::pair<VirtualTime, std::string>> caller_bytes;
  std::vector<VirtualTime> hang_ups;
  std::vector<VirtualTime> bar_snapshots;
  std::string sent;  // everything the caller got

  // Minutes left sit at 1293 and minutes used at 721, both 16-bit words. Starting from 10 used
  // lets a test tell added minutes from a field that was merely set: two minutes of play must give
  // 12, not 2.
  explicit Call(std::uint16_t minutes = 30) {
    write_drop([&](std::vector<std::uint8_t>& b) {
      put_pstring_at(b, 241, "Jane Doe");
      put_pstring_at(b, 277, "Ghent");
      put_u16_at(b, 0, 14400);
      put_u16_at(b, 691, 100);
      put_u16_at(b, 1293, minutes);
      put_u16_at(b, 721, 10);
      put_u16_at(b, 723, 24);
      b[675] = 0x0A;  // ANSI, clear screen wanted
      b[2263] = 1;
    });
  }
  ~Call() { std::filesystem::remove_all(dir); }
  void write_drop(const std::function<void(std::vector<std::uint8_t>&)>& edit) {
    std::filesystem::create_directories(dir / "DROP");
    auto b = exitinfo_bytes(edit);
    std::ofstream(dir / "DROP" / "EXITINFO.BBS", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // A file that does not exist reads as an empty string.
  std::string file(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The low byte comes first: 14400 is stored as 40 38 hex and comes back as 0x40 | 0x3800. The
  // casts to an unsigned byte keep a value of 0x80 or more from spreading its sign over the high
  // byte. The file must reach at least to byte at + 1.
  std::uint16_t drop_u16(std::size_t at) const {
    std::string b = file("DROP/EXITINFO.BBS");
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) |
                                      (static_cast<std::uint8_t>(b[at + 1]) << 8));
  }
  int run(const std::string& keys, const std::string& door_args = "/D DROP /N1 /P1",
          std::vector<std::pair<std::string, std::string>> env = {}) {
    std::vector<std::string> options{"--clock=sim", "--display=none", "--dir=" + dir.string()};
    if (!keys.empty()) options.push_back("--keys=" + keys);
    // What stands before the -- is for the launcher; what follows is the door's own argument line,
    // passed as one string.
    options.push_back("--");
    options.push_back(door_args);
    LaunchHooks hooks;
    hooks.on_start = [&](Pc& pc) {
      Machine& m = pc.machine;
      fossil.emplace(m);
      dos.emplace(m);
      actions.emplace(m);
      auto& environment = const_cast<MachineConfig&>(m.config()).environment;
      for (auto& [key, value] : env) {
        // An entry already there under this name goes first, so the new value is the only one the
        // name has.
        std::erase_if(environment, [&](const auto& e) { return e.first == key; });
        environment.emplace_back(key, value);
      }
      // The action runs later than this loop, so it carries its own copy of the text.
      for (auto& [when, bytes] : caller_bytes)
        actions->at(when, [this, b = bytes] { fossil->type(b); });
      for (VirtualTime when : hang_ups) actions->at(when, [this] { fossil->carrier = false; });
      for (VirtualTime when : bar_snapshots)
        actions->at(when, [this, &m] {
          std::string row;
          // A text cell is two bytes, character then attribute, so a row takes 160. Screen row 24
          // has index 23 and starts 3680 bytes into the video memory; stepping by two picks the
          // characters and skips the colours.
          for (int c = 0; c < 80; ++c)
            row.push_back(static_cast<char>(m.read8(0xB8000 + 23 * 160 + c * 2)));
          bar_rows.push_back(row);
        });
      // This comes last so that setup finds the doubles built; the shell test hooks into dos this
      // way.
      if (setup) setup(m);
    };
    hooks.on_exit = [&](Pc&, int) {
      // The text has to be saved before fossil is gone. The actions are dropped first because they
      // reach into fossil, then the others, in the reverse of the order they were built in.
      sent = fossil->sent;
      actions.reset();
      dos.reset();
      fossil.reset();
    };
    return launch(test_door_program(), options, hooks);
  }
};
}  // namespace

TEST(DoorProgram, CallerSeesColoursAndPlacingAndCursorKeysArriveAsTwoBytes) {
  Call call;
  // Between the plain keys stand the escape sequences for cursor up and cursor left, which the
  // door must report as the PC's two-byte keys 0,72 and 0,75. The a is reported as 97, and the q
  // ends the call.
  call.caller_bytes = {{seconds(1), "a\x1b[A\x1b[Dq"}};
  EXPECT_EQ(call.run(""), 0);
  const std::string& sent = call.sent;
  // These 18 bytes are a colon that is rubbed out again (4), the change to cyan (7), clear screen
  // (4) and cursor home (3).
  EXPECT_EQ(sent.substr(0, 18), ":\b \b\x1b[0;36m\x1b[2J\x1b[H");
  EXPECT_NE(sent.find("\x1b[1;33m\x1b[44m quern test door \x1b[40m\x1b[0m"), std::string::npos)
      << sent;
  EXPECT_NE(sent.find("\x1b[3HHello, Jane Doe."), std::string::npos) << sent;
  EXPECT_NE(sent.find("\x1b[5;10H\x1b[1;32mQ quits"), std::string::npos) << sent;
  EXPECT_NE(sent.find("key 97\r\nkey 0,72\r\nkey 0,75\r\nBye."), std::string::npos) << sent;
  EXPECT_EQ(call.file("DROP/DOOR1.LOG").find("Carrier lost."), std::string::npos);
}

TEST(DoorProgram, LostCarrierLogsAndWritesTheMinutesBack) {
  Call call;
  // 150 seconds are two and a half minutes. The half is not charged, so 10 used becomes 12 and 30
  // left becomes 28.
  call.hang_ups = {seconds(150)};
  EXPECT_EQ(call.run(""), 0);
  EXPECT_NE(call.file("DROP/DOOR1.LOG").find("Carrier lost."), std::string::npos);
  EXPECT_EQ(call.drop_u16(721), 12) << "two minutes used on top of the ten";
  EXPECT_EQ(call.drop_u16(1293), 28);
}

TEST(DoorProgram, TimeRunsOutWithAWarningFirstAndTheCallerIsTold) {
  Call call(3);
  // No key comes during the whole call, so /I0 keeps the inactivity limit out of it. From 3
  // minutes the warnings come at 2 and 1; at the end 0 are left and 10 + 3 = 13 are used.
  EXPECT_EQ(call.run("", "/D DROP /N1 /P1 /I0"), 0);
  EXPECT_NE(call.sent.find("WARNING -- Time remaining: 2 minutes\r\n"), std::string::npos);
  EXPECT_NE(call.sent.find("WARNING -- Time remaining: 1 minute\r\n"), std::string::npos);
  EXPECT_NE(call.sent.find("Sorry, daily time limit exceeded -- call back tomorrow.\r\n"),
            std::string::npos)
      << call.sent;
  EXPECT_NE(call.file("DROP/DOOR1.LOG").find("Time limit exceeded. User disconnected."),
            std::string::npos);
  EXPECT_EQ(call.drop_u16(1293), 0);
  EXPECT_EQ(call.drop_u16(721), 13);
}

TEST(DoorProgram, InactivityDisconnectsAfterTheLimit) {
  Call call;
  EXPECT_EQ(call.run("", "/D DROP /N1 /P1 /I2"), 0);
  EXPECT_NE(call.file("DROP/DOOR1.LOG").find("Keyboard inactivity timeout. User disconnected."),
            std::string::npos);
  // Ten minutes were used before and the limit is two, so 13 leaves one minute of slack.
  EXPECT_LE(call.drop_u16(721), 13);
}

TEST(DoorProgram, SysopKeysHangUpAndLockOut) {
  Call hang;
  EXPECT_EQ(hang.run("wait 2s; Alt+H"), 0);
  std::string log = hang.file("DROP/DOOR1.LOG");
  EXPECT_NE(log.find("Sysop hung up on the caller."), std::string::npos) << log;
  // A hang-up by the sysop has to be logged under its own cause, not as a lost carrier as well.
  EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << log;

  Call lock;
  EXPECT_EQ(lock.run("wait 2s; Alt+L"), 0);
  EXPECT_NE(lock.file("DROP/DOOR1.LOG").find("User disconnected after lockout message."),
            std::string::npos);
  // The lockout goes back to the host through the drop file: security and minutes left both become
  // 0.
  EXPECT_EQ(lock.drop_u16(691), 0);
  EXPECT_EQ(lock.drop_u16(1293), 0);
}

TEST(DoorProgram, ShellRunsTheHostCommandAroundTheDropFile) {
  Call call;
  std::string child_saw;
  // dos does not exist before run(), so its hook can only be set from here.
  call.setup = [&](Machine&) {
    call.dos->on_exec = [&](const DosHooks::Exec& e) {
      child_saw = e.program + " " + e.tail;
      // The host program gives the caller ten more minutes in the drop file.
      std::string b = call.file("DROP/EXITINFO.BBS");
      // Changing the low byte alone is enough, because 30 + 10 = 40 does not carry into the high
      // one.
      b[1293] = static_cast<char>(static_cast<std::uint8_t>(b[1293]) + 10);
      std::ofstream(call.dir / "DROP" / "EXITINFO.BBS", std::ios::binary) << b;
    };
  };
  EXPECT_EQ(call.run("wait 2s; Alt+J; wait 1s; q"), 0);
  const char* shell = std::getenv("SHELL");
  // The shell gets no arguments, so the tail is empty and only the separating space follows the
  // program.
  EXPECT_EQ(child_saw, std::string(shell != nullptr && *shell != 0 ? shell : "/bin/sh") + " ")
      << "COMSPEC, the host's shell";
  EXPECT_NE(call.sent.find("The sysop has gone to DOS"), std::string::npos);
  EXPECT_NE(call.sent.find("The sysop is back."), std::string::npos);
  // 40 is the 30 from the start plus the host's 10; a door that kept its old count would have put
  // 30 back over it.
  EXPECT_EQ(call.drop_u16(1293), 40) << "read again after the shell, the minutes stood still";
}

TEST(DoorProgram, SysopFunctionKeysSwitchTheLocalStatusPages) {
  Call call;
  // The keys fall at 2, 4 and 6 seconds, so each picture is taken a full second away from the
  // nearest key.
  call.bar_snapshots = {seconds(1), seconds(3), seconds(5), seconds(7)};
  EXPECT_EQ(call.run("wait 2s; F2; wait 2s; F3; wait 2s; F10; wait 2s; q"), 0);
  ASSERT_EQ(call.bar_rows.size(), 4u);
  // The 24 characters end inside the baud rate 14400, hence 144.
  EXPECT_EQ(call.bar_rows[0].substr(0, 24), "Jane Doe of Ghent at 144");
  EXPECT_EQ(call.bar_rows[1].substr(0, 8), "Voice#: ");
  EXPECT_EQ(call.bar_rows[2].substr(0, 9), "UpLoads: ");
  EXPECT_EQ(call.bar_rows[3], std::string(80, ' '));
}

TEST(DoorProgram, TwoNodesShareUserOnBbsAndBothEntriesStayWhole) {
  auto dir = door_scratch_dir("two_nodes");
  std::filesystem::create_directories(dir / "SYS");
  // Each node has a drop folder of its own, N1 or N2; only SYS with UserOn.BBS is shared.
  for (int node = 1; node <= 2; ++node) {
    std::filesystem::create_directories(dir / ("N" + std::to_string(node)));
    auto b = exitinfo_bytes([&](auto& e) {
      put_pstring_at(e, 241, node == 1 ? "First Caller" : "Second Caller");
      put_pstring_at(e, 277, node == 1 ? "Ghent" : "Leuven");
      put_u16_at(e, 1293, 30);
    });
    std::ofstream(dir / ("N" + std::to_string(node)) / "EXITINFO.BBS", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Two entries of 214 zero bytes; an entry still all zero counts below as not yet written.
  std::ofstream(dir / "SYS" / "UserOn.BBS", std::ios::binary) << std::string(214 * 2, '\0');
  std::string keys;
  for (int i = 0; i < 20; ++i) keys += "u; ";
  keys += "q";
  std::vector<pid_t> children;
  for (int node = 1; node <= 2; ++node) {
    pid_t pid = ::fork();
    // A successful execl never returns, so the child reaches _exit(127) only when the binary could
    // not be started, and the status check further down then fails.
    if (pid == 0) {
      std::string n = std::to_string(node);
      std::string bin = QUERN_BINARY_DIR "/tests/testdoor";
      std::string dir_opt = "--dir=" + dir.string();
      std::string keys_opt = "--keys=" + keys;
      std::string args = "/D N" + n + " /N" + n + " /L /S SYS";
      ::execl(bin.c_str(), bin.c_str(), "--clock=sim", "--display=none", dir_opt.c_str(),
              keys_opt.c_str(), "--", args.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(pid);
  }
  // While both run, every look at the file shows each entry either not yet written or whole,
  // and one once written never goes back: a stale whole-file rewrite, or an entry written in
  // pieces, shows. A look is two reads in a row that agree: the kernel does not make a read
  // atomic against one write going on in another process (the copy into the page can be seen
  // half done, its fast string stores in any order), while a stale rewrite stays until the
  // other node writes again.
  auto read_once = [&] {
    std::ifstream in(dir / "SYS" / "UserOn.BBS", std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  auto read_useron = [&] {
    std::string look = read_once();
    // The bound keeps a file that differs at every read from holding the test for ever; after it
    // the last look is taken as it is.
    for (int tries = 0; tries < 100; ++tries) {
      std::string again = read_once();
      if (again == look) break;
      look = std::move(again);
    }
    return look;
  };
  std::vector<std::string> looks;
  std::size_t running = children.size();
  std::vector<bool> done(children.size(), false);
  while (running > 0) {
    looks.push_back(read_useron());
    for (std::size_t i = 0; i < children.size(); ++i) {
      int status = 0;
      // WNOHANG makes waitpid return 0 for a child still running, so the looks go on. A child
      // already reaped is skipped, since waiting for it again would be an error.
      if (done[i] || ::waitpid(children[i], &status, WNOHANG) != children[i]) continue;
      done[i] = true;
      --running;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
  // Both nodes have ended by now, so this look is the final state the earlier ones are measured
  // against.
  std::string u = read_useron();
  ASSERT_EQ(u.size(), 428u);
  std::array<bool, 2> written{};
  for (const std::string& look : looks) {
    ASSERT_EQ(look.size(), 428u);
    for (std::size_t e = 0; e < 2; ++e) {
      std::string entry = look.substr(e * 214, 214), final_entry = u.substr(e * 214, 214);
      if (entry == std::string(214, '\0')) {
        EXPECT_FALSE(written[e]) << "entry " << e << " went back to empty";
      } else {
        // Comparing with the final entry works because a node writes the same entry for the whole
        // of its run.
        EXPECT_EQ(entry, final_entry) << "entry " << e << " seen torn";
        written[e] = true;
      }
    }
  }
  // A single look would mean that both nodes had ended before the file was watched at work.
  EXPECT_GT(looks.size(), 1u);
  // A string is stored as a length byte and then its text, here 12 and 12 characters. The literal
  // is split because F is a hex digit and would be read as part of the escape.
  EXPECT_EQ(u.substr(0, 13),
            "\x0c"
            "First Caller");
  EXPECT_EQ(u.substr(75, 6),
            "\x05"
            "Ghent");
  // Node 2 has the second entry, which starts at byte 214; its location is at 214 + 75.
  EXPECT_EQ(u.substr(214, 14),
            "\x0d"
            "Second Caller");
  EXPECT_EQ(u.substr(214 + 75, 7),
            "\x06"
            "Leuven");
  std::filesystem::remove_all(dir);
}

TEST(DoorProgram, SysopFunctionKeysInTheLaunchersTimedScreenDumps) {
  auto dir = door_scratch_dir("dumps");
  std::filesystem::create_directories(dir / "DROP");
  auto b = exitinfo_bytes([](auto& e) {
    put_pstring_at(e, 241, "Jane Doe");
    put_u16_at(e, 1293, 30);
    e[2263] = 1;
  });
  std::ofstream(dir / "DROP" / "EXITINFO.BBS", std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  // The keys stand in single quotes because the shell would otherwise split the command at their
  // semicolons.
  std::string command = std::string(QUERN_BINARY_DIR "/tests/testdoor") +
                        " --clock=sim --display=none --dir=" + dir.string() +
                        " --keys='wait 1s; F2; wait 2s; F3; wait 2s; F10; wait 2s; q'" +
                        " --dump-cells=" + (dir / "cells.bin").string() +
                        " --dump-at=500ms,2s,4s,6s -- /D DROP /L > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Rows count from 1 here, so row 24 starts at byte 23 * 160 = 3680. A dump that is too short
  // gives a shorter text instead of a read past its end.
  auto row = [&](const char* file, int r) {
    std::ifstream in(dir / file, std::ios::binary);
    std::string cells{std::istreambuf_iterator<char>(in), {}};
    std::string text;
    for (int c = 0; c < 80 && static_cast<std::size_t>((r - 1) * 160 + c * 2) < cells.size(); ++c)
      text.push_back(cells[static_cast<std::size_t>((r - 1) * 160 + c * 2)]);
    return text;
  };
  // The keys fall at 1, 3 and 5 seconds and the dumps between them. Each dump has its time in
  // milliseconds in its name, so 2s becomes cells-2000ms.bin.
  EXPECT_EQ(row("cells-500ms.bin", 24).substr(0, 12), "Jane Doe of ");
  EXPECT_EQ(row("cells-2000ms.bin", 24).substr(0, 8), "Voice#: ");
  EXPECT_EQ(row("cells-4000ms.bin", 24).substr(0, 9), "UpLoads: ");
  EXPECT_EQ(row("cells-6000ms.bin", 24), std::string(80, ' '));
  EXPECT_EQ(row("cells.bin", 1).substr(0, 17), " quern test door ");
  std::filesystem::remove_all(dir);
}
