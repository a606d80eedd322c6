// The caller's line on real descriptors behind the FOSSIL driver, on the real clock: a telnet
// caller over loopback TCP (negotiation, IAC escaping both ways, hanging up), a socket handed
// over as fd:N, and a caller who stops reading and then vanishes mid-send.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "host/descriptor_link.h"
#include "host/fossil_option.h"
#include "host/telnet_option_gate.h"
#include "platform/services/fossil.h"
#include "tests/support/host_commands.h"
#include "tests/support/test_machine.h"

namespace {

using namespace std::chrono_literals;

constexpr char IAC = '\xFF';
constexpr char WILL = '\xFB';
constexpr char DO = '\xFD';
constexpr char BRK = '\xF3';
const std::string NEGOTIATION = {IAC, WILL, '\x01', IAC, WILL, '\x03',
                                 IAC, WILL, '\x00', IAC, DO,   '\x00'};

TEST(FossilOption, Parses) {
  struct Case {
    const char* text;
    bool ok;
    FossilSpec::Kind kind;
  };
  const Case cases[] = {
      {"none", true, FossilSpec::Kind::none},
      {"stdio", true, FossilSpec::Kind::stdio},
      {"fd:5", true, FossilSpec::Kind::fd},
      {"listen:127.0.0.1:2323", true, FossilSpec::Kind::listen},
      {"listen:[::1]:23", true, FossilSpec::Kind::listen},
      {"listen:127.0.0.1", false, {}},
      {"listen::23", false, {}},
      {"listen:host:0", false, {}},
      {"fd:x", false, {}},
      {"com1", false, {}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_fossil(c.text);
    ASSERT_EQ(std::holds_alternative<FossilSpec>(parsed), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::get<FossilSpec>(parsed).kind, c.kind) << c.text;
    }
  }
  auto listen = std::get<FossilSpec>(parse_fossil("listen:[::1]:2323"));
  EXPECT_EQ(listen.address, "::1");
  EXPECT_EQ(listen.port, 2323);
}

// Reads until `want` bytes have come or the peer is gone.
std::string read_some(int fd, std::size_t want) {
  std::string got;
  char buf[512];
  while (got.size() < want) {
    ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void write_all(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

struct RealFossil {
  std::unique_ptr<SerialLink> link;
  std::optional<TestMachine> m;

  explicit RealFossil(std::unique_ptr<SerialLink> l) : link(std::move(l)) {
    MachineConfig c;
    c.clock = ClockKind::real;
    c.serial_link = link.get();
    m.emplace(c);
  }
  Regs call(std::uint8_t ah, std::uint8_t al = 0) {
    Regs r;
    r.ax = static_cast<std::uint16_t>((ah << 8) | al);
    (*m)->int86(0x14, r);
    return r;
  }
  // Waits for the carrier to go, giving up after a few seconds rather than hanging.
  bool carrier_drops() {
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline)
      if ((call(0x03).ax & FOSSIL_DCD) == 0) return true;
    return false;
  }
};

// A caller on one end of a socket pair whose other end is handed to the door as fd:N, the
// driver initialised on it.
struct HandedOverCaller {
  int caller = -1;
  std::optional<RealFossil> door;

  HandedOverCaller() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
      ADD_FAILURE() << "socketpair failed";
      return;
    }
    caller = pair[1];
    std::string error;
    auto link = open_fossil_link(
        std::get<FossilSpec>(parse_fossil("fd:" + std::to_string(pair[0]))), error);
    if (!link) {
      ADD_FAILURE() << error;
      return;
    }
    door.emplace(std::move(link));
    EXPECT_EQ(door->call(0x04).ax, FOSSIL_SIGNATURE);
  }
};

TEST(FossilLink, TelnetCallerOverLoopback) {
  FossilSpec spec = std::get<FossilSpec>(
      parse_fossil("listen:127.0.0.1:" + std::to_string(free_loopback_port())));
  std::string negotiation, from_door;
  std::thread caller([&] {
    int s = -1;
    for (int tries = 0; tries < 500; ++tries) {
      s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(spec.port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
      close(s);
      s = -1;
      std::this_thread::sleep_for(10ms);
    }
    if (s < 0) return;
    negotiation = read_some(s, NEGOTIATION.size());
    // The client agrees, then types "hi", a byte FFh (doubled on the wire) and Enter as CR NUL.
    write_all(s, std::string{IAC, DO, '\x01', IAC, DO, '\x03', IAC, DO, '\x00', IAC, WILL, '\x00'});
    write_all(s, std::string{'h', 'i', IAC, IAC, '\r', '\0'});
    from_door = read_some(s, 6);  // "A", FFh doubled, "B", then IAC BRK
    close(s);                     // and hangs up
  });
  std::string error;
  auto link = open_fossil_link(spec, error);
  ASSERT_TRUE(link) << error;
  RealFossil f(std::move(link));
  ASSERT_EQ(f.call(0x04).ax, FOSSIL_SIGNATURE);
  std::string typed;
  for (int i = 0; i < 4; ++i) typed.push_back(static_cast<char>(f.call(0x02).al()));
  EXPECT_EQ(typed, (std::string{'h', 'i', IAC, '\r'}));
  for (char c : std::string{'A', IAC, 'B'}) f.call(0x01, static_cast<std::uint8_t>(c));
  f.call(0x08);
  f.call(0x1A, 1);
  f.call(0x1A, 0);
  EXPECT_TRUE(f.carrier_drops());
  caller.join();
  EXPECT_EQ(negotiation, NEGOTIATION);
  EXPECT_EQ(from_door, (std::string{'A', IAC, IAC, 'B', IAC, BRK}));
}

TEST(FossilLink, HandedOverSocketAndAHangUp) {
  HandedOverCaller line;
  ASSERT_TRUE(line.door);
  RealFossil& f = *line.door;
  EXPECT_EQ(read_some(line.caller, NEGOTIATION.size()), NEGOTIATION);
  write_all(line.caller, "x\r\n");  // not in binary mode: CR LF is one Enter
  EXPECT_EQ(f.call(0x02).al(), 'x');
  EXPECT_EQ(f.call(0x02).al(), '\r');
  f.call(0x06, 0);  // DTR down: the door hangs up
  EXPECT_EQ(f.call(0x03).ax & FOSSIL_DCD, 0);
  char c;
  EXPECT_EQ(read(line.caller, &c, 1), 0);  // the caller sees the line close
  close(line.caller);
}

// A caller on pipes (standard input and output that are no socket): raw bytes both ways, and a
// reader that goes away is a lost carrier, not a SIGPIPE.
TEST(FossilLink, RawLineOnPipes) {
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  RealFossil f(std::make_unique<DescriptorLink>(to_door[0], from_door[1], LinkProtocol::raw, true));
  ASSERT_EQ(f.call(0x04).ax, FOSSIL_SIGNATURE);
  write_all(to_door[1], std::string{IAC, '\r', '\0'});
  EXPECT_EQ(f.call(0x02).al(), 0xFF);
  EXPECT_EQ(f.call(0x02).al(), '\r');
  EXPECT_EQ(f.call(0x02).al(), 0);  // nothing is taken for telnet here
  for (char c : std::string{'a', IAC}) f.call(0x01, static_cast<std::uint8_t>(c));
  f.call(0x08);
  EXPECT_EQ(read_some(from_door[0], 2), (std::string{'a', IAC}));
  close(from_door[0]);
  Regs r;
  for (int i = 0; i < 100000 && !(r.ax & FOSSIL_TIMEOUT); ++i) r = f.call(0x01, 'x');
  EXPECT_EQ(r.ax & FOSSIL_DCD, 0);
  close(to_door[1]);
}

// A hostile caller asks for options without end and never reads the answers: the answers
// stay bounded and reading stops until the caller takes them.
TEST(FossilLink, ANegotiationFloodCannotGrowTheAnswers) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  DescriptorLink link(pair[0], pair[0], LinkProtocol::telnet, true);
  std::string flood;
  for (int i = 0; i < 1000; ++i)
    flood += std::string{IAC, DO, '\x63'} + std::string{IAC, WILL, '\x62'};
  std::size_t most = 0;
  for (int round = 0; round < 200; ++round) {
    ssize_t n = write(pair[1], flood.data(), flood.size());
    (void)n;  // the kernel takes what it has room for
    while (link.receive()) {
    }
    most = std::max(most, link.pending_output());
  }
  EXPECT_TRUE(link.carrier());
  EXPECT_LE(most, DescriptorLink::OUT_CAPACITY + 16);
  close(pair[1]);
}

// Keys the caller typed ahead, which the program does not read while it sends, wake the line's
// wait once, not at every call: each later wait sleeps its whole time.
TEST(FossilLink, TypedAheadInputWakesTheWaitOnce) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  DescriptorLink link(pair[0], pair[0], LinkProtocol::raw, true);
  write_all(pair[1], "typed ahead");
  int waits = 0;
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < until) {
    link.wait(200ms);
    ++waits;
  }
  EXPECT_LE(waits, 8) << "the wait returned at once, again and again";
  EXPECT_TRUE(link.carrier());
  close(pair[1]);
}

// A subnegotiation for an option nobody agreed to is dropped whole, cut over reads or not:
// COMPRESS2's start (86) would have the parser inflate what follows, and the caller's plain
// keys after it would be lost as a broken stream.
TEST(FossilLink, SubnegotiationsOfOptionsNotInForceAreDropped) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  DescriptorLink link(pair[0], pair[0], LinkProtocol::telnet, true);
  const char SB = '\xFA', SE = '\xF0';
  for (const std::string& cut : {std::string{IAC, SB, '\x56', IAC, SE},
                                 std::string{IAC, SB, '\x18', '\x00', 'x', IAC, IAC, IAC, SE}}) {
    for (std::size_t at : {cut.size(), std::size_t{1}, std::size_t{3}}) {
      write_all(pair[1], cut.substr(0, at));
      while (link.receive()) {
      }
      write_all(pair[1], cut.substr(at) + "hi");
      std::string got;
      auto deadline = std::chrono::steady_clock::now() + 5s;
      while (got.size() < 2 && link.carrier() && std::chrono::steady_clock::now() < deadline) {
        if (auto b = link.receive()) got.push_back(static_cast<char>(*b));
      }
      EXPECT_EQ(got, "hi") << "cut at " << at;
      EXPECT_TRUE(link.carrier());
    }
  }
  close(pair[1]);
}

// The gate passes data, doubled IACs and negotiations, whatever their option byte, unchanged,
// and the subnegotiations of options in force.
TEST(TelnetOptionGate, PassesAllButUnagreedSubnegotiations) {
  const char SB = '\xFA', SE = '\xF0';
  struct Case {
    std::string in, out;
  };
  TelnetOptionGate gate;
  gate.set_peers(0x1F, true);  // NAWS, agreed
  for (const Case& c : {
           Case{"plain", "plain"}, Case{{'a', IAC, IAC, 'b'}, {'a', IAC, IAC, 'b'}},
           Case{{IAC, WILL, IAC, 'z'}, {IAC, WILL, IAC, 'z'}},  // option byte FFh is no IAC
           Case{{IAC, WILL, SB, 'z'}, {IAC, WILL, SB, 'z'}},
           Case{{IAC, SB, '\x1F', 0, 80, 0, 25, IAC, SE, 'k'},
                {IAC, SB, '\x1F', 0, 80, 0, 25, IAC, SE, 'k'}},
           Case{{IAC, SB, '\x56', IAC, SE, 'k'}, "k"},
           Case{{IAC, SB, '\x18', IAC, IAC, SE, IAC, SE, 'k'}, "k"},  // SE after a doubled IAC
       }) {
    std::string out;
    gate.filter(c.in.data(), c.in.size(), out);
    EXPECT_EQ(out, c.out);
  }
}

// The driver's interrupt takes the caller's bytes while the program computes, never calling
// int 14h or idling.
TEST(FossilLink, BytesArriveWhileTheProgramIsBusy) {
  HandedOverCaller line;
  ASSERT_TRUE(line.door);
  RealFossil& f = *line.door;
  write_all(line.caller, "k");
  auto until = std::chrono::steady_clock::now() + 200ms;
  while (std::chrono::steady_clock::now() < until) (*f.m)->io_boundary();  // busy, no I/O wait
  EXPECT_EQ(f.call(0x0C).ax, 'k');                                         // peeking never waits
  close(line.caller);
}

TEST(FossilLink, ACallerWhoStopsReadingAndVanishesIsALostCarrier) {
  HandedOverCaller line;
  ASSERT_TRUE(line.door);
  RealFossil& f = *line.door;
  std::thread vanish([&] {
    std::this_thread::sleep_for(300ms);
    close(line.caller);  // never read a byte, then gone
  });
  Regs r;
  int sent = 0;
  for (; sent < 4'000'000; ++sent) {
    r = f.call(0x01, 'x');
    if (r.ax & FOSSIL_TIMEOUT) break;
  }
  vanish.join();
  EXPECT_LT(sent, 4'000'000);  // the send stopped at the lost carrier, no hang, no SIGPIPE
  EXPECT_EQ(r.ax & FOSSIL_DCD, 0);
}

}  // namespace
