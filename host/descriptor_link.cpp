// A caller's line on host descriptors; see descriptor_link.h.
#include "host/descriptor_link.h"

#include <fcntl.h>
#include <libtelnet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace {

// What the door agrees to: it echoes and suppresses go-ahead itself, and both sides may send
// 8-bit data (code page 437 art, AVATAR codes).
constexpr std::array<telnet_telopt_t, 4> TELNET_OPTIONS = {{
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
}};

bool is_socket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A socket is read and written with MSG_DONTWAIT instead: its open file is shared with the
// host that handed it over, whose next blocking read must still block, however the door ends.
int set_non_blocking(int fd) {
  if (is_socket(fd)) return -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

}  // namespace

DescriptorLink::DescriptorLink(int in_fd, int out_fd, LinkProtocol protocol, bool owned)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      owned_(owned),
      in_socket_(is_socket(in_fd)),
      socket_(is_socket(out_fd)) {
  in_flags_ = set_non_blocking(in_fd_);
  if (out_fd_ != in_fd_) out_flags_ = set_non_blocking(out_fd_);
  if (isatty(in_fd_)) {
    termios modes{};
    if (tcgetattr(in_fd_, &modes) == 0) {
      saved_tty_ = std::make_unique<termios>(modes);
      cfmakeraw(&modes);
      tcsetattr(in_fd_, TCSAFLUSH, &modes);
    }
  }
  // A pipe to a vanished reader must end the call, not the process.
  if (!socket_) std::signal(SIGPIPE, SIG_IGN);
  if (protocol == LinkProtocol::telnet) {
    telnet_ = telnet_init(TELNET_OPTIONS.data(), &DescriptorLink::on_telnet_event, 0, this);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    flush();
  }
}

DescriptorLink::~DescriptorLink() {
  flush_within(LAST_WORDS_WAIT);
  if (telnet_ != nullptr) telnet_free(telnet_);
  if (saved_tty_) tcsetattr(in_fd_, TCSADRAIN, saved_tty_.get());
  if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_);
  if (out_flags_ >= 0) fcntl(out_fd_, F_SETFL, out_flags_);
  if (owned_ && connected_) {
    ::close(in_fd_);
    if (out_fd_ != in_fd_) ::close(out_fd_);
  }
}

void DescriptorLink::on_telnet_event(telnet_t*, telnet_event_t* event, void* self) {
  auto* link = static_cast<DescriptorLink*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      link->take_data(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      link->out_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WILL:
      link->option_gate_.set_peers(event->neg.telopt, true);
      if (event->neg.telopt == TELNET_TELOPT_BINARY) link->peer_binary_ = true;
      break;
    case TELNET_EV_WONT:
      link->option_gate_.set_peers(event->neg.telopt, false);
      if (event->neg.telopt == TELNET_TELOPT_BINARY) link->peer_binary_ = false;
      break;
    case TELNET_EV_DO:
      link->option_gate_.set_ours(event->neg.telopt, true);
      break;
    case TELNET_EV_DONT:
      link->option_gate_.set_ours(event->neg.telopt, false);
      break;
    case TELNET_EV_ERROR:
      link->lost();  // the caller's side speaks no telnet we can follow
      break;
    default:
      break;
  }
}

// A telnet client ends a line with CR NUL, or CR LF outside binary mode; the door hears the
// CR of the Enter key alone, as from a modem.
void DescriptorLink::take_data(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    bool follows_cr = after_cr_;
    after_cr_ = b == '\r';
    if (telnet_ != nullptr && follows_cr && (b == 0 || (b == '\n' && !peer_binary_))) continue;
    in_.push_back(b);
  }
}

void DescriptorLink::lost() {
  if (!connected_) return;
  connected_ = false;
  out_.clear();
  if (owned_) {
    ::close(in_fd_);
    if (out_fd_ != in_fd_) ::close(out_fd_);
  }
}

void DescriptorLink::flush() {
  while (connected_ && !out_.empty()) {
    ssize_t n = socket_ ? ::send(out_fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                        : ::write(out_fd_, out_.data(), out_.size());
    if (n > 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    lost();
  }
}

void DescriptorLink::flush_within(std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  flush();
  while (connected_ && !out_.empty()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{out_fd_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return;
    flush();
  }
}

void DescriptorLink::pump() {
  looked_ = true;
  flush();
  // Read no more than the buffer has room for; the rest waits in the kernel, bounded there.
  // A caller who floods option requests without reading the answers is read no further
  // either, so telnet's replies cannot pile up.
  while (connected_ && in_.size() < IN_CAPACITY && out_.size() < OUT_CAPACITY) {
    std::array<char, 1024> chunk;
    // A telnet request of n bytes is answered in at most n: reading no more than the answers
    // have room for keeps them within bounds too.
    std::size_t room =
        std::min({chunk.size(), IN_CAPACITY - in_.size(), OUT_CAPACITY - out_.size()});
    ssize_t n = in_socket_ ? ::recv(in_fd_, chunk.data(), room, MSG_DONTWAIT)
                           : ::read(in_fd_, chunk.data(), room);
    if (n > 0) {
      if (telnet_ != nullptr) {
        std::string passed;
        option_gate_.filter(chunk.data(), static_cast<std::size_t>(n), passed);
        telnet_recv(telnet_, passed.data(), passed.size());
      } else
        take_data(chunk.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    lost();  // end of file or a reset: the caller is gone
  }
  flush();  // negotiation answers from what was just read
}

bool DescriptorLink::carrier() {
  if (connected_ && in_.empty()) pump();
  return connected_;
}

bool DescriptorLink::clear_to_send() {
  if (!connected_) return false;
  flush();
  return out_.size() + 2 <= OUT_CAPACITY;  // a byte may grow to two (IAC doubled)
}

void DescriptorLink::transmit(std::uint8_t byte) {
  if (!connected_) return;
  if (telnet_ != nullptr) {
    char c = static_cast<char>(byte);
    telnet_send(telnet_, &c, 1);
  } else {
    out_.push_back(static_cast<char>(byte));
  }
  if (out_.size() >= OUT_CAPACITY / 2) flush();
}

std::optional<std::uint8_t> DescriptorLink::receive() {
  if (in_.empty())
    pump();
  else
    flush();
  if (in_.empty()) return std::nullopt;
  std::uint8_t b = in_.front();
  in_.pop_front();
  return b;
}

VirtualTime DescriptorLink::next_arrival(VirtualTime now) const {
  if (!connected_) return NEVER;
  if (!in_.empty()) return now;
  if (looked_) {
    next_look_ = now + POLL_INTERVAL;
    looked_ = false;
  }
  return next_look_;
}

void DescriptorLink::hang_up() {
  flush_within(LAST_WORDS_WAIT);
  if (connected_ && socket_) ::shutdown(out_fd_, SHUT_RDWR);
  lost();
}

void DescriptorLink::send_break() {
  if (telnet_ != nullptr && connected_) {
    telnet_iac(telnet_, TELNET_BREAK);
    flush();
  }
}

void DescriptorLink::wait(std::chrono::nanoseconds timeout) {
  // Input the kernel holds is news only once: taken into the buffer first, it no longer
  // makes the poll return at once while the program is busy sending (a caller who typed
  // ahead would otherwise spin the core for as long as the output is paced). What cannot be
  // taken for want of room is left to the kernel and not polled for.
  const std::size_t had = in_.size();
  if (connected_) pump();
  if (!connected_ || in_.size() != had) return;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  std::array<pollfd, 2> fds{};
  nfds_t count = 0;
  if (connected_) {
    if (in_.size() < IN_CAPACITY && out_.size() < OUT_CAPACITY) fds[count++] = {in_fd_, POLLIN, 0};
    if (!out_.empty()) fds[count++] = {out_fd_, POLLOUT, 0};
  }
  ::poll(fds.data(), count, static_cast<int>(std::min<long long>(ms, 1000)));
}
