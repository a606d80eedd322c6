// One telnet call of the test door, for the tests with a real caller: the drop file in DROP/,
// the door listening on a loopback port (real clock), and Debian's telnet dialling it in a tmux
// pane of an 80x25 window ("caller"). The door runs in the background with no display, or,
// for a test that needs the sysop's keys at chosen moments, with its local screen and keyboard
// in a tmux window of its own ("sysop") through the terminal front-end.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/door_rig.h"
#include "tests/support/host_commands.h"

struct TelnetCallSetup {
  std::vector<std::string> door_options;  // launcher options before "--"
  std::string stdin_text;                 // what the door's standard input holds
  std::string drop_name = "EXITINFO.BBS";
  std::string drop_bytes;  // empty: an EXITINFO.BBS for Jane Doe, ANSI, 30 minutes left
  std::string door_line = "/D DROP /P1";
  bool sysop_console = false;
  std::vector<std::pair<std::string, std::string>> files;  // more files in DROP/: name, bytes
};

struct TelnetCall {
  std::filesystem::path dir = door_scratch_dir("telnet");
  pid_t door = -1;
  bool sysop_console = false;
  std::string tm = "tmux -L quern-door-" + std::to_string(::getpid()) + " ";

  explicit TelnetCall(TelnetCallSetup setup) : sysop_console(setup.sysop_console) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "DROP");
    if (setup.drop_bytes.empty()) {
      auto drop = exitinfo_bytes([](auto& b) {
        put_pstring_at(b, 241, "Jane Doe");
        put_u16_at(b, 1293, 30);
        put_u16_at(b, 721, 10);
        b[675] = 0x0A;
        b[2263] = 1;
      });
      setup.drop_bytes.assign(drop.begin(), drop.end());
    }
    std::ofstream(dir / "DROP" / setup.drop_name, std::ios::binary) << setup.drop_bytes;
    for (const auto& [name, bytes] : setup.files)
      std::ofstream(dir / "DROP" / name, std::ios::binary) << bytes;
    int port = free_loopback_port();
    std::vector<std::string> args{
        QUERN_BINARY_DIR "/tests/testdoor", "--fossil=listen:127.0.0.1:" + std::to_string(port),
        "--clock=real", sysop_console ? "--display=terminal" : "--display=none",
        "--dir=" + dir.string()};
    // The node goes back to the host as soon as the door ends, not after a key.
    if (sysop_console) args.push_back("--exit-at-end");
    args.insert(args.end(), setup.door_options.begin(), setup.door_options.end());
    args.push_back("--");
    args.push_back(setup.door_line);
    std::ofstream(dir / "door.in") << setup.stdin_text;
    if (sysop_console) {
      // The door's own terminal: a script runs it and notes its exit code for exit_code().
      std::ofstream script(dir / "door.sh");
      script << "exec 2>" << (dir / "door.err").string() << "\n";
      for (const std::string& a : args) script << "'" << a << "' ";
      script << "\necho $? >" << (dir / "exit-code.tmp").string() << " && mv "
             << (dir / "exit-code.tmp").string() << " " << (dir / "exit-code").string()
             << "\nsleep 60\n";
      script.close();
      std::system(
          (tm + "new-session -d -s sysop -x 80 -y 25 \"sh " + (dir / "door.sh").string() + "\"")
              .c_str());
    } else {
      door = ::fork();
      if (door == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::freopen((dir / "door.out").c_str(), "w", stdout);
        std::freopen((dir / "door.in").c_str(), "r", stdin);
        ::execv(argv[0], argv.data());
        ::_exit(127);
      }
    }
    // The door may take a moment to listen: the caller dials until it answers, once every
    // byte its terminal gets is being recorded (caller_bytes).
    std::string go = (dir / "dial").string();
    std::string dial = "until [ -e " + go + " ]; do sleep 0.1; done; until telnet 127.0.0.1 " +
                       std::to_string(port) + "; do sleep 0.2; done; sleep 60";
    std::system((tm + "new-session -d -s caller -x 80 -y 25 \"" + dial + "\"").c_str());
    std::system(
        (tm + "pipe-pane -t caller 'cat >" + (dir / "caller.bytes").string() + "'").c_str());
    std::ofstream{go};
  }
  ~TelnetCall() {
    std::system((tm + "kill-server 2>/dev/null").c_str());
    if (door > 0 && ::waitpid(door, nullptr, WNOHANG) == 0) {
      ::kill(door, SIGKILL);
      ::waitpid(door, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }
  // What the caller's terminal shows, with its colours as escape sequences or without.
  std::string pane(bool colours = true) const {
    return command_output(tm + "capture-pane -t caller -p" + (colours ? " -e" : ""));
  }
  void keys(const std::string& k) const { std::system((tm + "send-keys -t caller " + k).c_str()); }
  // The sysop's local screen and keyboard (with sysop_console).
  std::string sysop_pane() const { return command_output(tm + "capture-pane -t sysop -p"); }
  void sysop_keys(const std::string& k) const {
    std::system((tm + "send-keys -t sysop " + k).c_str());
  }
  // The door's exit code once it has ended, -1 if it has not within 15 s.
  int exit_code() {
    if (sysop_console) {
      std::filesystem::path noted = dir / "exit-code";
      if (!wait_for([&] { return std::filesystem::exists(noted); }, 150)) return -1;
      return std::stoi(read_file_text(noted));
    }
    int status = -1;
    if (!wait_for([&] { return ::waitpid(door, &status, WNOHANG) == door; }, 150)) return -1;
    door = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Every byte the caller's terminal got: telnet's own lines and the door's bytes as sent.
  std::string caller_bytes() const { return read_file_text(dir / "caller.bytes"); }
  std::string log() const { return read_file_text(dir / "DROP" / "DOOR1.LOG"); }
  std::string drop() const { return read_file_text(dir / "DROP" / "EXITINFO.BBS"); }
  std::string drop_file(const std::string& name) const {
    return read_file_text(dir / "DROP" / name);
  }
};

inline bool telnet_tools_missing() {
  return !have_command("telnet") || !have_command("tmux");
}
