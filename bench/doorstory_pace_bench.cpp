// doorstory's pace on the real clock, alone and for a telnet caller on loopback: how long the
// story takes on the local screen, and when a caller who reads everything gets the picture's
// first half block and the end of the call, counted from the connection.
//   doorstory_pace_bench [DOORSTORY]   (default: the build's packed release form)
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using HostClock = std::chrono::steady_clock;

double since(HostClock::time_point start) {
  return std::chrono::duration<double>(HostClock::now() - start).count();
}

// An EXITINFO.BBS for an ANSI caller with 30 minutes, the status bar on page 1.
void write_drop_file(const fs::path& file) {
  std::vector<char> b(2363, 0);
  const std::string name = "Ingrid B.";
  b[241] = static_cast<char>(name.size());
  std::copy(name.begin(), name.end(), b.begin() + 242);
  b[1293] = 30;
  b[675] = 0x0A;
  b[2263] = 1;
  std::ofstream(file, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

pid_t start(const std::string& program, std::vector<std::string> options) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& o : options) argv.push_back(o.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

int free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// Connects within 10 s of the door's start; -1 when nobody listened.
int dial(int port) {
  auto deadline = HostClock::now() + std::chrono::seconds(10);
  while (HostClock::now() < deadline) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    ::close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : QUERN_DOORSTORY;
  fs::path dir = fs::temp_directory_path() / ("doorstory_pace_" + std::to_string(::getpid()));
  fs::create_directories(dir / "DROP");
  write_drop_file(dir / "DROP" / "EXITINFO.BBS");
  const std::string dir_option = "--dir=" + dir.string();

  auto local_start = HostClock::now();
  pid_t local = start(program, {"--display=none", "--clock=real", dir_option});
  int status = 0;
  ::waitpid(local, &status, 0);
  double local_s = since(local_start);

  int port = free_port();
  pid_t door =
      start(program, {"--display=none", "--clock=real", dir_option,
                      "--fossil=listen:127.0.0.1:" + std::to_string(port), "--", "/D DROP /P1"});
  int s = dial(port);
  if (s < 0) {
    std::fprintf(stderr, "doorstory_pace_bench: the door did not answer on port %d\n", port);
    ::kill(door, SIGKILL);
    ::waitpid(door, &status, 0);
    fs::remove_all(dir);
    return 1;
  }
  auto call_start = HostClock::now();
  double picture_s = -1;
  std::size_t received = 0;
  char buffer[4096];
  for (ssize_t n; (n = ::read(s, buffer, sizeof buffer)) > 0;) {
    received += static_cast<std::size_t>(n);
    for (ssize_t i = 0; i < n && picture_s < 0; ++i)
      if (buffer[i] == '\xDF' || buffer[i] == '\xDC') picture_s = since(call_start);
  }
  double call_s = since(call_start);
  ::close(s);
  ::waitpid(door, &status, 0);
  fs::remove_all(dir);

  std::printf("local screen:   the story %.2f s\n", local_s);
  std::printf("telnet caller:  the picture at %.2f s, the story %.2f s (%zu bytes)\n", picture_s,
              call_s, received);
  std::printf("difference:     %+.2f s over the whole story\n", call_s - local_s);
  return 0;
}
