// A small BBS host for the door's end-to-end tests, as today's hosts run a door: it answers one
// telnet caller on a loopback port, writes the drop file, starts the door program with the
// caller's socket inherited (named in DOOR32.SYS, or given as --fossil=fd:N beside an
// EXITINFO.BBS), and once the door has ended talks to the caller again on the same socket with
// plain blocking reads and writes, as a host going back to its menu does. LoopbackCaller is the
// caller's side: a TCP client that answers no telnet option and keeps what it was sent.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// What a host sees of a descriptor it shares with the door: the open file's status flags
// (O_NONBLOCK among them) and the socket options, both shared with the door's copy.
struct SocketSettings {
  int status_flags = -1;
  std::vector<std::pair<std::string, std::vector<unsigned char>>> options;  // name, value
  bool operator==(const SocketSettings&) const = default;
};
SocketSettings socket_settings(int fd);
std::string describe(const SocketSettings& s);

enum class HostDrop {
  door32,       // DOOR32.SYS naming the socket (line 2); the door takes it without --fossil
  exitinfo_fd,  // EXITINFO.BBS (the given bytes) and --fossil=fd:N
};

struct BbsHostSetup {
  std::string program = QUERN_BINARY_DIR "/tests/testdoor";                 // or doorstory
  std::vector<std::string> door_options{"--display=none", "--clock=real"};  // before "--"
  std::string door_line = "/D DROP";  // the door's own command line, after "--"
  HostDrop drop = HostDrop::door32;
  // DOOR32.SYS's fields
  std::string user_name = "Sam Spade";
  int minutes_left = 30;
  int emulation = 1;  // 0 ASCII, 1 ANSI, 2 AVATAR
  int node = 1;
  std::string exitinfo;  // EXITINFO.BBS's bytes for HostDrop::exitinfo_fd
  // More files for the door's folder (display files, say), relative to it.
  std::vector<std::pair<std::string, std::string>> files;
  // A command the door runs under (xvfb_run.sh for the window, say), its words before the
  // door's, the first a path.
  std::vector<std::string> wrapper;
  // The door's standard streams on an 80x25 pseudo-terminal (the sysop's console, for
  // --display=terminal), read by the host into console().
  bool console = false;
};

// Bytes a blocking read brought, and the error that ended it (0: none, the text was there).
struct HostRead {
  std::string bytes;
  int error = 0;
};

class BbsHost {
 public:
  explicit BbsHost(BbsHostSetup setup);  // listens on a free loopback port
  ~BbsHost();                            // ends a door still running, removes the folder
  BbsHost(const BbsHost&) = delete;
  BbsHost& operator=(const BbsHost&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }  // the door's --dir; DROP/ in it
  // Takes the caller (within `deadline`), sets its own receive and send timeouts on the socket
  // as a host may, notes the settings, writes the drop file and starts the door with the socket
  // inherited. False when no caller came.
  bool answer(std::chrono::seconds deadline = std::chrono::seconds(15));
  // The door's exit code once it has ended, -1 if it has not within `deadline`.
  int wait_door(std::chrono::seconds deadline = std::chrono::seconds(30));
  bool door_running();

  int socket() const { return socket_; }  // the host's own descriptor of the call
  const SocketSettings& settings_given() const { return given_; }
  // Blocking writes and reads on the socket as the door left it; a read stops once `until`
  // has come, at end of file or at the first error (EAGAIN when the door left it non-blocking).
  bool send(std::string_view bytes);
  HostRead read_until(std::string_view until);

  std::string console() const;  // what the door wrote to its console, with `console`
  std::string door_stdout() const;
  std::string door_stderr() const;
  std::string log() const;  // DROP/DOOR1.LOG
  std::string drop_file(const std::string& name) const;

 private:
  static std::filesystem::path door_scratch_dir_path(const std::string& tag);
  BbsHostSetup setup_;
  std::filesystem::path dir_;
  int listener_ = -1;
  int port_ = 0;
  int socket_ = -1;
  pid_t door_ = -1;
  int console_ = -1;  // the pseudo-terminal's master
  std::thread console_reader_;
  mutable std::mutex console_lock_;
  std::string console_text_;
  int exit_code_ = -1;
  SocketSettings given_;
};

class LoopbackCaller {
 public:
  explicit LoopbackCaller(int port);  // connects, retrying for up to 15 s
  ~LoopbackCaller();
  LoopbackCaller(const LoopbackCaller&) = delete;
  LoopbackCaller& operator=(const LoopbackCaller&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes);
  // Reads until `text` is among what came (true) or the deadline or end of file (false).
  bool wait_for(std::string_view text, std::chrono::seconds deadline = std::chrono::seconds(20));
  // Reads until the far side closes or shuts down its side (true), or the deadline passes.
  bool wait_for_end(std::chrono::seconds deadline = std::chrono::seconds(20));
  void hang_up();  // closes the connection
  // Everything received, telnet commands taken out.
  const std::string& received() const { return text_; }

 private:
  bool read_some(std::chrono::steady_clock::time_point until);
  int fd_ = -1;
  bool ended_ = false;
  std::string raw_;  // a telnet command cut at the end of a read waits here
  std::string text_;
};
