// Helpers for tests that drive host programs: run a command, read what it left, wait for a
// condition in real time, find a free loopback port.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

// The start of a shell command that runs the rest inside an X server of its own with one
// screen of `screen` ("1024x768x24"); see xvfb_run.sh.
inline std::string in_own_xvfb(const std::string& screen = "1024x768x24") {
  return "sh '" QUERN_SOURCE_DIR "/tests/support/xvfb_run.sh' " + screen + " ";
}

// Whether a command is on the PATH.
inline bool have_command(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command printed on its standard output.
inline std::string command_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// A file's bytes as a string; empty when it cannot be read.
inline std::string read_file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Polls every 100 ms, at most `tenths` times, until `ready` holds.
inline bool wait_for(const std::function<bool()>& ready, int tenths = 100) {
  for (int i = 0; i < tenths; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// What a child writes on `fd` (a pseudo-terminal's master side) until it closes its side or
// `limit` of wall time has passed.
inline std::string read_until_closed(int fd, std::chrono::seconds limit) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;  // the program has ended and closed its side
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return seen;
}

// A port nobody listens on now: the kernel's pick for a socket bound to port 0.
inline int free_loopback_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(s);
  return port;
}
