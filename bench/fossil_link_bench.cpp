// The FOSSIL driver over a real socket on the real clock, as a door on a telnet line uses it:
// host CPU while a door waits for a caller who types nothing, how long a typed byte takes to
// reach int 14h, the line's throughput to a caller who reads everything, and the host CPU
// while the door sends with keys the caller typed ahead waiting unread.
//   fossil_link_bench [SECONDS]
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/descriptor_link.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/services/fossil.h"

namespace {

using HostClock = std::chrono::steady_clock;

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Regs fossil(Machine& m, std::uint8_t ah, std::uint8_t al = 0) {
  Regs r;
  r.ax = static_cast<std::uint16_t>((ah << 8) | al);
  m.int86(0x14, r);
  return r;
}

// A PC on the real clock with the FOSSIL driver started on one end of a socket pair.
struct DoorOnSocket {
  static MachineConfig config(SerialLink* link) {
    MachineConfig c;
    c.clock = ClockKind::real;
    c.serial_link = link;
    return c;
  }
  explicit DoorOnSocket(int fd) : link(fd, fd, LinkProtocol::raw, true), pc(config(&link)) {
    fossil(pc.machine, 0x04);
  }
  DescriptorLink link;
  Pc pc;
  MachineScope scope{pc.machine};
};

// Host CPU over `seconds` of a door sending with int 14h 01h, paced by the line, to a caller
// who reads it all but typed ahead more than the driver's ring and the link's buffer hold.
double typed_ahead_send_cpu(double seconds) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
  const std::string typed(FOSSIL_RX_SIZE + 4 * DescriptorLink::IN_CAPACITY, 'k');
  if (write(pair[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
    std::abort();
  DoorOnSocket door(pair[0]);
  Machine& m = door.pc.machine;
  std::thread reader([&] {
    char buf[4096];
    while (read(pair[1], buf, sizeof buf) > 0) {
    }
  });
  const double cpu0 = cpu_seconds();
  const auto t0 = HostClock::now();
  const auto end = t0 + std::chrono::duration<double>(seconds);
  while (HostClock::now() < end) fossil(m, 0x01, 'x');
  const double elapsed = std::chrono::duration<double>(HostClock::now() - t0).count();
  const double cpu = cpu_seconds() - cpu0;
  shutdown(pair[1], SHUT_RDWR);
  reader.join();
  close(pair[1]);
  return cpu / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
  DoorOnSocket door(pair[0]);
  Machine& m = door.pc.machine;

  // 1. A door polling the status for a key that never comes.
  double cpu0 = cpu_seconds();
  auto end = HostClock::now() + std::chrono::duration<double>(seconds);
  while (HostClock::now() < end) fossil(m, 0x03);
  double idle_cpu = (cpu_seconds() - cpu0) / seconds;

  // 2. From the caller's write to the door's receive, while the door waits in 02h.
  std::vector<double> latencies;
  for (int i = 0; i < 50; ++i) {
    HostClock::time_point sent;
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      sent = HostClock::now();
      if (write(pair[1], "k", 1) != 1) std::abort();
    });
    fossil(m, 0x02);
    auto got = HostClock::now();
    caller.join();
    latencies.push_back(std::chrono::duration<double, std::milli>(got - sent).count());
  }
  std::sort(latencies.begin(), latencies.end());

  // 3. 64 KiB to a caller who reads as fast as it can.
  constexpr std::size_t BYTES = 64 * 1024;
  std::size_t received = 0;
  std::thread reader([&] {
    char buf[4096];
    while (received < BYTES) {
      ssize_t n = read(pair[1], buf, sizeof buf);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
    }
  });
  auto t0 = HostClock::now();
  cpu0 = cpu_seconds();
  for (std::size_t i = 0; i < BYTES; ++i) fossil(m, 0x01, 'x');
  fossil(m, 0x08);
  reader.join();
  double elapsed = std::chrono::duration<double>(HostClock::now() - t0).count();
  double send_cpu = cpu_seconds() - cpu0;

  // 4. Sending, paced by the line, while keys the caller typed ahead wait unread.
  double ahead_cpu = typed_ahead_send_cpu(seconds);

  std::printf("idle status polling: %.1f%% of a core\n", idle_cpu * 100);
  std::printf("typed byte to int 14h: median %.2f ms, worst %.2f ms\n", latencies[25],
              latencies.back());
  std::printf("transmit: %zu bytes in %.2f s = %.0f bytes/s (line: 11520), %.1f%% of a core\n",
              received, elapsed, static_cast<double>(received) / elapsed, send_cpu / elapsed * 100);
  std::printf("transmit with typed-ahead input unread: %.1f%% of a core\n", ahead_cpu * 100);
  close(pair[1]);
  return 0;
}
