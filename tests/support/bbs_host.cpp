// The test BBS host and its caller; see bbs_host.h.
#include "tests/support/bbs_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/host_commands.h"

namespace {

using Clock = std::chrono::steady_clock;

struct OptionName {
  const char* name;
  int level, option;
};
// The options a host may have set, or a careless door could change.
constexpr OptionName WATCHED_OPTIONS[] = {
    {"SO_RCVTIMEO", SOL_SOCKET, SO_RCVTIMEO},   {"SO_SNDTIMEO", SOL_SOCKET, SO_SNDTIMEO},
    {"SO_KEEPALIVE", SOL_SOCKET, SO_KEEPALIVE}, {"SO_LINGER", SOL_SOCKET, SO_LINGER},
    {"SO_OOBINLINE", SOL_SOCKET, SO_OOBINLINE}, {"SO_RCVLOWAT", SOL_SOCKET, SO_RCVLOWAT},
    {"TCP_NODELAY", IPPROTO_TCP, TCP_NODELAY},
};

// Twenty seconds and no microseconds. answer() puts this bound on the caller's socket, so a
// read_until() on a silent line ends with EAGAIN instead of hanging the test.
constexpr timeval HOST_TIMEOUT{20, 0};  // the host's own bound on a blocking read or write

// Time left as a poll timeout. A passed deadline gives 0, since a negative value would make poll
// wait forever. Fifteen seconds left gives 1000, so a caller must loop and check the deadline
// itself.
int poll_ms(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

}  // namespace

SocketSettings socket_settings(int fd) {
  SocketSettings s;
  s.status_flags = ::fcntl(fd, F_GETFL);
  for (const OptionName& o : WATCHED_OPTIONS) {
    // 64 bytes is more than the watched options need. getsockopt sets the real length and the
    // value is cut to it, so snapshots compare byte for byte whatever an option's type.
    std::vector<unsigned char> value(64);
    socklen_t len = static_cast<socklen_t>(value.size());
    // A failed query is kept as an empty value, so each snapshot lists the same names in the same
    // order.
    if (::getsockopt(fd, o.level, o.option, value.data(), &len) != 0) len = 0;
    value.resize(len);
    s.options.emplace_back(o.name, value);
  }
  return s;
}

std::string describe(const SocketSettings& s) {
  std::string out = "flags " + std::to_string(s.status_flags);
  // A failed fcntl leaves -1, which has every bit set and would otherwise read as O_NONBLOCK.
  if (s.status_flags >= 0 && (s.status_flags & O_NONBLOCK)) out += " (O_NONBLOCK)";
  for (const auto& [name, value] : s.options) {
    out += ", " + name + " =";
    for (unsigned char b : value) out += " " + std::to_string(b);
  }
  return out;
}

// The socket listens before the constructor returns, so a caller may connect ahead of answer() and
// waits in the backlog. If a socket step fails, port_ stays 0.
BbsHost::BbsHost(BbsHostSetup setup)
    : setup_(std::move(setup)), dir_(door_scratch_dir_path("bbs_host")) {
  std::filesystem::create_directories(dir_ / "DROP");
  for (const auto& [name, bytes] : setup_.files) {
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port is left at zero so the kernel picks a free one, and getsockname reads it back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::listen(listener_, 1) == 0 &&
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
}

// The door is killed before the join because the reader thread stops only when its read on the
// console ends, and the console is closed only once that thread no longer uses it.
BbsHost::~BbsHost() {
  // door_running() sets door_ to -1 after reaping. The test matters: kill with -1 would signal
  // every process it may reach.
  if (door_ > 0) {
    ::kill(door_, SIGKILL);
    ::waitpid(door_, nullptr, 0);
  }
  if (console_reader_.joinable()) console_reader_.join();
  if (console_ >= 0) ::close(console_);
  if (socket_ >= 0) ::close(socket_);
  if (listener_ >= 0) ::close(listener_);
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// The process id keeps parallel test programs apart, the counter keeps hosts within one program
// apart.
std::filesystem::path BbsHost::door_scratch_dir_path(const std::string& tag) {
  static int count = 0;
  return std::filesystem::temp_directory_path() /
         ("quern_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(count++));
}

// The order matters: the socket is accepted and set up first, because its number goes into the
// drop file or the option, and those must be ready before the fork. A failure to open the console
// or to fork also gives false.
bool BbsHost::answer(std::chrono::seconds deadline) {
  pollfd p{listener_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(deadline.count() * 1000)) != 1) return false;
  // Without SOCK_CLOEXEC: the door inherits it.
  socket_ = ::accept(listener_, nullptr, nullptr);
  if (socket_ < 0) return false;
  ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &HOST_TIMEOUT, sizeof HOST_TIMEOUT);
  ::setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &HOST_TIMEOUT, sizeof HOST_TIMEOUT);
  int on = 1;
  ::setsockopt(socket_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  // Taken after the host's own options and before the door exists, so a later snapshot can be
  // compared with it to show what changed during the run.
  given_ = socket_settings(socket_);

  // The wrapper's words come first, so argv[0] is the wrapper if there is one and the program
  // otherwise. execv searches no PATH, so it must be a path.
  std::vector<std::string> args = setup_.wrapper;
  args.push_back(setup_.program);
  args.insert(args.end(), setup_.door_options.begin(), setup_.door_options.end());
  args.push_back("--dir=" + dir_.string());
  if (setup_.drop == HostDrop::door32) {
    // The second line is the descriptor number, which stays valid in the door because fork and
    // exec keep it. The temporary stream closes at the end of the statement, so the file is
    // complete before the door starts.
    std::ofstream(dir_ / "DROP" / "DOOR32.SYS", std::ios::binary)
        << "2\r\n"
        << socket_ << "\r\n38400\r\nquern test host\r\n5\r\n"
        << setup_.user_name << "\r\nsam\r\n50\r\n"
        << setup_.minutes_left << "\r\n"
        << setup_.emulation << "\r\n"
        << setup_.node << "\r\n";
  } else {
    std::ofstream(dir_ / "DROP" / "EXITINFO.BBS", std::ios::binary) << setup_.exitinfo;
    args.push_back("--fossil=fd:" + std::to_string(socket_));
  }
  args.push_back("--");
  args.push_back(setup_.door_line);

  std::string console_name;
  if (setup_.console) {
    // O_CLOEXEC keeps the master out of the door, and O_NOCTTY stops it becoming the host's
    // controlling terminal.
    console_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (console_ < 0 || ::grantpt(console_) != 0 || ::unlockpt(console_) != 0) return false;
    console_name = ::ptsname(console_);
    winsize size{25, 80, 0, 0};
    ::ioctl(console_, TIOCSWINSZ, &size);
  }
  door_ = ::fork();
  // The child leaves this block only through execv or _exit, so it never runs the host's
  // destructor, which would remove the folder. Exit code 127 means the program could not be
  // started.
  if (door_ == 0) {
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    int err = ::open((dir_ / "door.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (setup_.console) {
      ::setsid();
      // setsid has left the child without a controlling terminal. As leader of the new session it
      // can claim this one with TIOCSCTTY.
      int tty = ::open(console_name.c_str(), O_RDWR);
      ::ioctl(tty, TIOCSCTTY, 0);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
    } else {
      int in = ::open("/dev/null", O_RDONLY);
      int out = ::open((dir_ / "door.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
    }
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (setup_.console && door_ > 0) {
    // The console is read all along, so the door never waits on a full terminal.
    console_reader_ = std::thread([this] {
      char buf[4096];
      // An interrupted read is tried again. End of file or another error, such as the EIO Linux
      // gives once the terminal's last user has closed it, ends the thread.
      for (ssize_t n; (n = ::read(console_, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);) {
        if (n <= 0) continue;
        // Locked for the append only, not during the read, so console() never waits for the door
        // to print.
        std::lock_guard<std::mutex> hold(console_lock_);
        console_text_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  return door_ > 0;
}

std::string BbsHost::console() const {
  std::lock_guard<std::mutex> hold(console_lock_);
  return console_text_;
}

// The first call to find the door ended reaps it and keeps the exit code; later calls just return
// false.
bool BbsHost::door_running() {
  if (door_ <= 0) return false;
  int status = 0;
  if (::waitpid(door_, &status, WNOHANG) != door_) return true;
  door_ = -1;
  // Death by signal is told as a shell does: SIGKILL, 9, gives 137.
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

int BbsHost::wait_door(std::chrono::seconds deadline) {
  auto until = Clock::now() + deadline;
  while (door_running()) {
    // Checked after door_running(), so a door that has ended is reported even when the deadline
    // has passed.
    if (Clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_code_;
}

// write may take only part of the bytes, so the rest is offered again. A write that times out
// returns false with some bytes perhaps already sent.
bool BbsHost::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(socket_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

HostRead BbsHost::read_until(std::string_view until) {
  HostRead r;
  // The whole text is searched before each read, so a match split over two reads is found. The
  // result may run on past the match.
  while (r.bytes.find(until) == std::string::npos) {
    char buf[512];
    ssize_t n = ::read(socket_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.error = errno;
      break;
    }
    if (n == 0) {
      // errno values are positive, so -1 cannot be mistaken for one.
      r.error = -1;  // end of file
      break;
    }
    r.bytes.append(buf, static_cast<std::size_t>(n));
  }
  return r;
}

std::string BbsHost::door_stdout() const {
  // Written only without `console`; with it, standard output goes to the pseudo-terminal.
  return read_file_text(dir_ / "door.out");
}
std::string BbsHost::door_stderr() const {
  return read_file_text(dir_ / "door.err");
}
std::string BbsHost::log() const {
  return read_file_text(dir_ / "DROP" / "DOOR1.LOG");
}
std::string BbsHost::drop_file(const std::string& name) const {
  return read_file_text(dir_ / "DROP" / name);
}

LoopbackCaller::LoopbackCaller(int port) {
  auto until = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < until) {
    // Each try takes a new socket, as one whose connect failed cannot be relied on for another. If
    // all tries fail, fd_ stays -1 and connected() is false.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fd_ = s;
      return;
    }
    ::close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

LoopbackCaller::~LoopbackCaller() {
  hang_up();
}

void LoopbackCaller::send(std::string_view bytes) {
  // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
  // would end the test.
  if (fd_ >= 0) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void LoopbackCaller::hang_up() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Takes what has come within the time left; telnet commands (IAC ...) are dropped, a doubled
// IAC is one FFh.
bool LoopbackCaller::read_some(Clock::time_point until) {
  if (fd_ < 0 || ended_) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, poll_ms(until)) != 1) return false;
  char buf[4096];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  // An error, such as a reset connection, counts as the end just like an orderly close.
  if (n <= 0) {
    ended_ = true;
    return false;
  }
  raw_.append(buf, static_cast<std::size_t>(n));
  constexpr char IAC = static_cast<char>(0xFF), SB = static_cast<char>(0xFA),
                 SE = static_cast<char>(0xF0);
  // i marks how far the input is fully handled. If "hi" FFh FDh arrives, "hi" goes to text_, i
  // stops at 2 and the two command bytes wait in raw_ for the option byte.
  std::size_t i = 0;
  while (i < raw_.size()) {
    if (raw_[i] != IAC) {
      text_ += raw_[i++];
      continue;
    }
    if (i + 1 >= raw_.size()) break;
    char cmd = raw_[i + 1];
    if (cmd == IAC) {
      text_ += IAC;
      i += 2;
    } else if (cmd == SB) {
      // A subnegotiation is skipped up to and including its IAC SE, or kept whole until that
      // arrives.
      std::size_t end = raw_.find(std::string{IAC, SE}, i + 2);
      if (end == std::string::npos) break;
      i = end + 2;
    } else if (static_cast<unsigned char>(cmd) >= 0xFB) {  // WILL, WONT, DO, DONT and an option
      if (i + 2 >= raw_.size()) break;
      i += 3;
    } else {
      i += 2;
    }
  }
  raw_.erase(0, i);
  return true;
}

bool LoopbackCaller::wait_for(std::string_view text, std::chrono::seconds deadline) {
  auto until = Clock::now() + deadline;
  // text_ is never consumed, so text that came before this call matches at once, including text an
  // earlier wait found.
  while (text_.find(text) == std::string::npos) {
    if (ended_ || Clock::now() >= until) return false;
    read_some(until);
  }
  return true;
}

bool LoopbackCaller::wait_for_end(std::chrono::seconds deadline) {
  auto until = Clock::now() + deadline;
  while (!ended_) {
    if (fd_ < 0 || Clock::now() >= until) return false;
    read_some(until);
  }
  return true;
}
