// The --fossil links; see fossil_option.h.
#include "host/fossil_option.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>

#ifndef __EMSCRIPTEN__  // a page has no sockets: its doors run in local mode only
#include "host/descriptor_link.h"
#endif

namespace {

// Accepts plain decimal digits that fill the whole text. from_chars stops at the first character
// it can't use, so the end pointer is compared too: "23x" stops after "23" and is refused, as are
// a sign, a leading space, empty text and a value too big for 32 bits.
std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}

#ifndef __EMSCRIPTEN__
// A descriptor that isn't open makes fstat fail and so counts as no socket.
bool is_socket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Binds, waits for one caller and stops listening: a door serves exactly one call.
int accept_one_caller(const FossilSpec& spec, std::string& error) {
  // Returns the caller's descriptor, which then belongs to whoever called, or -1 with the reason
  // in `error`.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string port = std::to_string(spec.port);
  if (int e = getaddrinfo(spec.address.c_str(), port.c_str(), &hints, &found); e != 0) {
    error = spec.address + ": " + gai_strerror(e);
    return -1;
  }
  int listener = -1;
  // One name may resolve to several addresses, IPv4 and IPv6 alike; the first that can be bound
  // and listened on ends the loop.
  for (addrinfo* a = found; a != nullptr && listener < 0; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) continue;
    int on = 1;
    // Lets the port be bound again while connections from an earlier call still linger in
    // TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(s, a->ai_addr, a->ai_addrlen) == 0 && listen(s, 1) == 0) {
      listener = s;
    } else {
      // Taken before close, which may overwrite errno.
      error = std::strerror(errno);
      close(s);
    }
  }
  freeaddrinfo(found);
  if (listener < 0) {
    error = "cannot listen on " + spec.address + ":" + port + ": " + error;
    return -1;
  }
  std::cerr << "waiting for a caller on " << spec.address << ":" << port << "\n";
  int caller = -1;
  do {
    caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (caller < 0 && errno == EINTR);
  if (caller < 0) error = std::string("accept: ") + std::strerror(errno);
  close(listener);
  return caller;
}

#endif

}  // namespace

// The variant holds a filled spec on success, or a message for the user.
std::variant<FossilSpec, std::string> parse_fossil(std::string_view text) {
  FossilSpec s;
  if (text == "none") return s;
  if (text == "stdio") {
    s.kind = FossilSpec::Kind::stdio;
    return s;
  }
  if (text.starts_with("fd:")) {
    auto n = number(text.substr(3));
    if (!n || *n > 65535) return std::string("fd: takes a descriptor number");
    s.kind = FossilSpec::Kind::fd;
    s.fd = static_cast<int>(*n);
    return s;
  }
  if (text.starts_with("listen:")) {
    std::string_view rest = text.substr(7);
    // The last colon splits address from port, as an IPv6 address has colons of its own:
    // "[::1]:2323" gives "[::1]" and "2323", and the brackets are then dropped because getaddrinfo
    // takes the bare "::1".
    std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::string("listen: takes ADDR:PORT");
    std::string_view address = rest.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
      address = address.substr(1, address.size() - 2);
    auto port = number(rest.substr(colon + 1));
    // The test for a missing number must precede the reads of *port. The upper bound also keeps
    // the narrowing to 16 bits below from losing digits.
    if (address.empty() || !port || *port == 0 || *port > 65535)
      return std::string("listen: takes ADDR:PORT with a port from 1 to 65535");
    s.kind = FossilSpec::Kind::listen;
    s.address = std::string(address);
    s.port = static_cast<std::uint16_t>(*port);
    return s;
  }
  return std::string("expected listen:ADDR:PORT, fd:N, stdio or none");
}

#ifndef __EMSCRIPTEN__
std::unique_ptr<SerialLink> open_fossil_link(const FossilSpec& spec, std::string& error) {
  switch (spec.kind) {
    case FossilSpec::Kind::none:
      return nullptr;
    case FossilSpec::Kind::listen: {
      // Blocks until someone connects. One descriptor serves both directions, and the link owns
      // it, closing it once.
      int caller = accept_one_caller(spec, error);
      if (caller < 0) return nullptr;
      return std::make_unique<DescriptorLink>(caller, caller, LinkProtocol::telnet, true);
    }
    case FossilSpec::Kind::fd:
      if (!is_socket(spec.fd)) {
        error = "descriptor " + std::to_string(spec.fd) + " is not a connected socket";
        return nullptr;
      }
      // The host's socket: it keeps it after the door, so the door never closes it.
      return std::make_unique<DescriptorLink>(spec.fd, spec.fd, LinkProtocol::telnet, false);
    case FossilSpec::Kind::stdio:
      // Standard input alone decides the protocol; both descriptors stay open after the link ends.
      return std::make_unique<DescriptorLink>(
          STDIN_FILENO, STDOUT_FILENO,
          is_socket(STDIN_FILENO) ? LinkProtocol::telnet : LinkProtocol::raw, false);
  }
  return nullptr;
}

// Going through the fd kind gives the same socket check and leaves the descriptor with its host.
std::unique_ptr<SerialLink> InheritedSockets::open(int fd, std::string& error) {
  FossilSpec spec;
  spec.kind = FossilSpec::Kind::fd;
  spec.fd = fd;
  return open_fossil_link(spec, error);
}
#endif
