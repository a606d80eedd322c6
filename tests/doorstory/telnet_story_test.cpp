// doorstory for a real caller: it listens on a loopback port as a door, Debian's telnet in a
// tmux pane calls it and must see the first page's lines in their final colour; the caller
// hanging up mid-story ends the door as a lost carrier with the drop file written back. Real
// clock: the link is a real socket, so this takes the half minute the first page takes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "content/doorstory_story.h"
#include "tests/support/door_rig.h"
#include "tests/support/host_commands.h"

namespace {
namespace fs = std::filesystem;

std::string visible_text(std::size_t line) {
  const auto& l = doorstory_story.at(line - 1);
  std::string t(l.begin() + 1, l.begin() + 1 + l[0]);
  t = t.substr(t.find_first_not_of(' '));
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

std::vector<std::string> rows_of(const std::string& pane) {
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < pane.size();) {
    std::size_t end = pane.find('\n', at);
    rows.push_back(pane.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return rows;
}
}  // namespace

TEST(TelnetCaller, SeesTheFirstPageInItsFinalColoursAndHangingUpEndsTheStory) {
  if (!have_command("telnet") || !have_command("tmux"))
    GTEST_SKIP() << "needs telnet and tmux (scripts/deps.sh)";
  fs::path dir = door_scratch_dir("doorstory_telnet");
  fs::create_directories(dir / "DROP");
  fs::path release = fs::path(QUERN_BINARY_DIR) / "doorstory" / "release" / "packed";
  auto drop = exitinfo_bytes([](auto& b) {
    put_pstring_at(b, 241, "Ingrid B.");
    put_u16_at(b, 1293, 30);
    b[675] = 0x0A;  // ANSI, clear screens
    b[2263] = 1;    // status page 1 for the sysop
  });
  std::ofstream(dir / "DROP" / "EXITINFO.BBS", std::ios::binary)
      .write(reinterpret_cast<const char*>(drop.data()), static_cast<std::streamsize>(drop.size()));
  int port = free_loopback_port();
  pid_t door = ::fork();
  if (door == 0) {
    std::string bin = (release / "doorstory").string();
    std::string fossil = "--fossil=listen:127.0.0.1:" + std::to_string(port);
    std::string dir_opt = "--dir=" + dir.string();
    std::string dump = "--dump-cells=" + (dir / "local.bin").string();
    std::freopen((dir / "door.out").c_str(), "w", stdout);
    ::execl(bin.c_str(), bin.c_str(), fossil.c_str(), "--clock=real", "--display=none",
            dir_opt.c_str(), dump.c_str(), "--", "/D DROP /P1", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string server = "quern-doorstory-" + std::to_string(::getpid());
  std::string tm = "tmux -L " + server + " ";
  std::string dial =
      "until telnet 127.0.0.1 " + std::to_string(port) + "; do sleep 0.2; done; sleep 120";
  std::system((tm + "new-session -d -x 80 -y 25 \"" + dial + "\"").c_str());
  auto plain = [&] { return rows_of(command_output(tm + "capture-pane -p")); };

  // Line 7 on row 9 is the last of the first page: once it shows, rows 2-8 are done.
  bool page_one = wait_for(
      [&] {
        auto rows = plain();
        return rows.size() >= 9 && rows[8].find("the torch") != std::string::npos;
      },
      600);
  EXPECT_TRUE(page_one) << command_output(tm + "capture-pane -p");
  std::string coloured = command_output(tm + "capture-pane -p -e");
  std::vector<std::string> rows = plain();
  const std::size_t lines[] = {1, 2, 3, 4, 5, 6};
  const std::size_t on_row[] = {2, 3, 5, 6, 7, 8};
  for (std::size_t k = 0; k < 6; ++k) {
    std::string text = visible_text(lines[k]);
    ASSERT_GT(rows.size(), on_row[k]);
    const std::string& row = rows[on_row[k] - 1];
    std::size_t column = lines[k] <= 2 ? 16 : 13;  // 15 or 12 blanks, then column x + k
    EXPECT_EQ(row.substr(0, column), std::string(column, ' ')) << row;
    EXPECT_EQ(row.substr(column, text.size()), text) << row;
    // Light blue: bright blue, then the words with no other colour among them.
    std::size_t at = coloured.find(text.substr(0, 12));
    ASSERT_NE(at, std::string::npos) << text;
    std::size_t sgr = coloured.rfind("\x1b[", at);
    std::string before =
        coloured.substr(coloured.rfind('\n', at) + 1, at - coloured.rfind('\n', at) - 1);
    EXPECT_NE(before.find("34m"), std::string::npos) << "blue before: " << before;
    EXPECT_NE(before.find("1m"), std::string::npos) << "bright before: " << before;
    EXPECT_EQ(coloured.substr(at, text.size()).find("\x1b["), std::string::npos) << text;
    (void)sgr;
  }

  std::system((tm + "kill-server").c_str());  // the caller hangs up mid-story
  int status = -1;
  bool ended = wait_for([&] { return ::waitpid(door, &status, WNOHANG) == door; }, 150);
  if (!ended) {
    ::kill(door, SIGKILL);
    ::waitpid(door, &status, 0);
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(read_file_text(dir / "DROP" / "DOOR1.LOG").find("Carrier lost."), std::string::npos);
  std::string back = read_file_text(dir / "DROP" / "EXITINFO.BBS");
  ASSERT_EQ(back.size(), 2363u);
  EXPECT_NE(back.substr(1307, 6), std::string(6, '\0')) << "written back with its time";
  fs::remove_all(dir);
}
