// dropfile: writes a drop file as a BBS host would, from a few named fields, or reads one back
// as the door takes it; every byte goes through the door's own codecs, so what `read` prints
// is what a door started on the file gets.
//   dropfile write FORMAT FILE name=... [location=...] [minutes=N] [security=N]
//                  [terminal=ansi|avatar|plain] [node=N] [port=N] [socket=N] [baud=N]
//   dropfile read FILE
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "door/door32.h"
#include "door/door_sys.h"
#include "door/dorinfo.h"
#include "door/drop_files.h"
#include "door/exitinfo.h"

namespace fs = std::filesystem;
using namespace door;

namespace {

constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;
// text_field refuses longer values instead of cutting them, so the file holds what was typed or is
// not written.
constexpr std::size_t USER_NAME_MAX = 35, LOCATION_MAX = 25;
constexpr std::uint16_t SCREEN_LINES = 24;

enum class Terminal { plain, ansi, avatar };

// What a format can carry besides the fields every one has (name, minutes, security,
// terminal, baud); a field given for a format without its place is refused, not dropped.
struct Carries {
  DropKind kind;
  bool location, node, port, socket, avatar;
  std::uint32_t max_baud;
};
// The flags stand in the order of the struct: location, node, port, socket, avatar. Each DropKind
// needs its row here, because carries() uses what it finds without a test. check_fits and
// read_command both go by this table, which keeps what is accepted and what is printed in step.
constexpr Carries CARRIES[] = {
    {DropKind::exitinfo_bbs, true, false, false, false, true, 0xFFFF},
    {DropKind::door32_sys, false, true, true, true, true, 0xFFFFFFFF},
    {DropKind::door_sys, true, true, true, false, false, 0xFFFFFFFF},
    {DropKind::dorinfo_def, true, true, true, false, true, 0xFFFFFFFF},
};

const Carries& carries(DropKind kind) {
  return *std::find_if(std::begin(CARRIES), std::end(CARRIES),
                       [&](const Carries& c) { return c.kind == kind; });
}

// The initial values are the defaults a command line gets when it leaves a field out. USAGE states
// them too, so change both together.
struct Fields {
  std::string name;
  std::string location;
  std::uint16_t minutes = 60;
  std::uint16_t security = 10;
  Terminal terminal = Terminal::ansi;
  // Optional, so that check_fits can tell a value that was given from one that was not. The
  // default of 1 for node and port is filled in later, by the function that builds the file.
  std::optional<std::uint32_t> node, port, socket;
  std::uint32_t baud = 38400;
  // Set even for an empty location=, which the text alone could not show. A format without a place
  // for it refuses that as well.
  bool location_given = false;
};

// The ranges and limits in this text are enforced elsewhere: by parse_fields for single values and
// by check_fits for what a format can hold. A change there needs one here.
const char* const USAGE =
    "usage: dropfile write FORMAT FILE name=NAME [FIELD=VALUE ...]\n"
    "       dropfile read FILE\n"
    "\n"
    "Writes the drop file a BBS host hands a door, or reads one back as the door takes it.\n"
    "FORMAT is EXITINFO.BBS, DOOR32.SYS, DOOR.SYS or DORINFO1.DEF (DORINFOn.DEF for node n;\n"
    "also exitinfo, door32, doorsys, dorinfo). Fields:\n"
    "  name=TEXT        the caller (required; at most 35 characters)\n"
    "  location=TEXT    where the caller is (at most 25; not in DOOR32.SYS)\n"
    "  minutes=N        minutes left for the call, 1 to 65535 (default 60)\n"
    "  security=N       security level, 0 to 65535 (default 10)\n"
    "  terminal=ansi|avatar|plain   (default ansi; DOOR.SYS has no AVATAR)\n"
    "  node=N           node number, 1 to 255 (default 1; not in EXITINFO.BBS, where the\n"
    "                   door's /N says; DORINFOn.DEF takes it from the file's name)\n"
    "  port=N           COM port from 1, 0 for a local call (default 1; not in EXITINFO.BBS,\n"
    "                   where the door's /P says)\n"
    "  socket=N         DOOR32.SYS only: the caller's open socket (a telnet link)\n"
    "  baud=N           the line's speed in bit/s (default 38400; EXITINFO.BBS keeps up to 65535)\n"
    "`read` prints the same fields, as `write` takes them. Exit code 0, 1 for a file that\n"
    "cannot be written, read or used, 2 for a command line it does not take.\n";

// Ends the program on the spot. std::exit does not run the destructors of local objects, so a
// caller with something to tidy up does it first, as write_whole does with its temporary file.
[[noreturn]] void fail(int code, const std::string& line) {
  std::cerr << "dropfile: " << line << "\n";
  std::exit(code);
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// bytes above 7Fh are where char is signed.
std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// Tries the short names first, in any letter case, then leaves the full file names to
// drop_format_named. fail does not return, so the function needs no value after it.
const DropFormat& format_named(std::string_view given) {
  const std::map<std::string, DropKind> short_names = {{"EXITINFO", DropKind::exitinfo_bbs},
                                                       {"DOOR32", DropKind::door32_sys},
                                                       {"DOORSYS", DropKind::door_sys},
                                                       {"DORINFO", DropKind::dorinfo_def},
                                                       {"DORINFO#.DEF", DropKind::dorinfo_def}};
  if (auto it = short_names.find(upper(given)); it != short_names.end())
    return drop_format(it->second);
  if (const DropFormat* f = drop_format_named(given)) return *f;
  fail(EXIT_USAGE, "no drop-file format '" + std::string(given) +
                       "' (EXITINFO.BBS, DOOR32.SYS, DOOR.SYS or DORINFO1.DEF)");
}

// Accepts digits only, so signs, blanks and an empty value are refused. The limit of ten
// characters is just enough for 4294967295 and keeps the sum far from overflowing 64 bits. The
// range test comes last, on the whole number.
std::uint32_t number(std::string_view key, std::string_view text, std::uint32_t low,
                     std::uint32_t high) {
  std::uint64_t v = 0;
  bool ok = !text.empty() && text.size() <= 10;
  for (char c : text) {
    ok = ok && c >= '0' && c <= '9';
    if (ok) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (!ok || v < low || v > high)
    fail(EXIT_USAGE, std::string(key) + "=" + std::string(text) + ": a whole number from " +
                         std::to_string(low) + " to " + std::to_string(high) + " expected");
  return static_cast<std::uint32_t>(v);
}

std::string text_field(std::string_view key, std::string_view text, std::size_t max) {
  if (text.size() > max)
    fail(EXIT_USAGE, std::string(key) + "=: at most " + std::to_string(max) + " characters");
  // A line end inside a value would split it in two in the formats made of text lines, and each
  // field after it would be read from the wrong line.
  if (text.find_first_of("\r\n") != std::string_view::npos)
    fail(EXIT_USAGE, std::string(key) + "=: a single line expected");
  return std::string(text);
}

// Fields may come in any order, each at most once, with lower-case names. Here only single values
// are checked; whether they suit the format is left to check_fits, which needs the complete set.
Fields parse_fields(int argc, char** argv, int first) {
  Fields f;
  bool named = false;
  std::map<std::string, bool> seen;
  for (int i = first; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Only the first equals sign divides, so name=A=B gives the name "A=B".
    std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos)
      fail(EXIT_USAGE, "'" + std::string(arg) + "': FIELD=VALUE expected");
    std::string key(arg.substr(0, eq));
    std::string_view value = arg.substr(eq + 1);
    // Looking up a new key puts it in the map as false, so the first use passes and the second is
    // refused.
    if (seen[key]) fail(EXIT_USAGE, key + "= given twice");
    seen[key] = true;
    if (key == "name") {
      f.name = text_field(key, value, USER_NAME_MAX);
      // A name made of blanks alone counts as missing and is refused after the loop.
      named = f.name.find_first_not_of(' ') != std::string::npos;
    } else if (key == "location") {
      f.location = text_field(key, value, LOCATION_MAX);
      f.location_given = true;
    } else if (key == "minutes") {
      f.minutes = static_cast<std::uint16_t>(number(key, value, 1, 0xFFFF));
    } else if (key == "security") {
      f.security = static_cast<std::uint16_t>(number(key, value, 0, 0xFFFF));
    } else if (key == "terminal") {
      if (value == "ansi")
        f.terminal = Terminal::ansi;
      else if (value == "avatar")
        f.terminal = Terminal::avatar;
      else if (value == "plain")
        f.terminal = Terminal::plain;
      else
        fail(EXIT_USAGE, "terminal=" + std::string(value) + ": ansi, avatar or plain expected");
    } else if (key == "node") {
      f.node = number(key, value, 1, 255);
    } else if (key == "port") {
      // The upper limit lets the port fit the single byte that door_sys_file and dorinfo_file cast
      // it to. 0 stands for a local call.
      f.port = number(key, value, 0, 255);
    } else if (key == "socket") {
      // The limit is the largest value a signed 32-bit number holds.
      f.socket = number(key, value, 0, 0x7FFFFFFF);
    } else if (key == "baud") {
      f.baud = number(key, value, 0, 0xFFFFFFFF);
    } else {
      fail(EXIT_USAGE, "no field '" + key +
                           "' (name, location, minutes, security, terminal, node, port, "
                           "socket, baud)");
    }
  }
  if (!named) fail(EXIT_USAGE, "name= is required: the caller's name");
  return f;
}

// Refuses a field the format has no place for, naming what the door takes instead.
void check_fits(const DropFormat& format, const Fields& f) {
  const Carries& c = carries(format.kind);
  std::string file(format.file_name);
  if (f.location_given && !c.location) fail(EXIT_USAGE, file + " has no place for location=");
  if (f.node && !c.node)
    fail(EXIT_USAGE, file + " has no place for node= (the door's /N gives the node)");
  if (f.port && !c.port)
    fail(EXIT_USAGE, file + " has no place for port= (the door's /P gives the port)");
  if (f.socket && !c.socket)
    fail(EXIT_USAGE, file + " has no place for socket= (only DOOR32.SYS hands over a socket)");
  // Tests what was given, not the defaults: a socket alone is fine although the port would
  // otherwise count as 1.
  if (f.socket && f.port) fail(EXIT_USAGE, "port= and socket= together: the caller has one link");
  if (f.terminal == Terminal::avatar && !c.avatar)
    fail(EXIT_USAGE, file + " has no word for AVATAR (terminal=ansi or plain)");
  // Refusing here is what makes the 16-bit cast in exitinfo_file harmless: 115200 would otherwise
  // be stored as 49664.
  if (f.baud > c.max_baud)
    fail(EXIT_USAGE, "baud=" + std::to_string(f.baud) + ": " + file + " keeps at most " +
                         std::to_string(c.max_baud));
}

// Fills the record and has the door's own codec turn it into bytes. Node and port do not appear
// because check_fits has refused them for this format.
std::string exitinfo_file(const Fields& f) {
  ExitInfoRecord r;
  r.baud = static_cast<std::uint16_t>(f.baud);
  r.user_name = f.name;
  r.location = f.location;
  r.security = f.security;
  r.minutes_left = f.minutes;
  r.screen_length = SCREEN_LINES;
  r.status_page = 1;
  // An AVATAR caller takes ANSI as well.
  r.attribute = static_cast<std::uint8_t>(EXITINFO_CLEAR_WANTED |
                                          (f.terminal != Terminal::plain ? EXITINFO_ANSI : 0));
  // AVATAR has its flag in the second attribute byte, next to the ANSI flag set above. Reading
  // back must therefore look at this one first, as terminal_word does.
  r.attribute2 = f.terminal == Terminal::avatar ? EXITINFO_AVATAR : 0;
  auto image = exitinfo_encode(r);
  return {image.begin(), image.end()};
}

// The link decides what the handle means: a socket number for telnet, a port number for serial, 0
// for local. With neither field given the caller is on port 1.
std::string door32_file(const Fields& f) {
  Door32Info d;
  std::uint32_t port = f.port.value_or(1);
  // Asks whether a socket was given, not what its value is, so socket=0 is still a telnet link.
  d.link = f.socket ? Door32Link::telnet : port == 0 ? Door32Link::local : Door32Link::serial;
  d.handle = f.socket ? *f.socket : port;
  d.baud = f.baud;
  d.host_software = "quern dropfile";
  d.user_record = 1;
  // The command line has a single name field, so it serves as both real name and handle.
  d.real_name = f.name;
  d.handle_name = f.name;
  d.security = f.security;
  d.minutes_left = f.minutes;
  d.emulation = f.terminal == Terminal::avatar ? Door32Emulation::avatar
                : f.terminal == Terminal::ansi ? Door32Emulation::ansi
                                               : Door32Emulation::ascii;
  d.node = static_cast<std::uint16_t>(f.node.value_or(1));
  return write_door32(d);
}

std::string door_sys_file(const Fields& f) {
  DoorSysInfo d;
  d.comm_port = static_cast<std::uint8_t>(f.port.value_or(1));
  d.baud = f.baud;
  d.node = static_cast<std::uint16_t>(f.node.value_or(1));
  d.user_name = f.name;
  d.location = f.location;
  d.security = f.security;
  d.minutes_left = f.minutes;
  // Only ansi and plain can arrive here, since check_fits has turned AVATAR away for DOOR.SYS.
  d.graphics = f.terminal == Terminal::ansi ? DoorSysGraphics::ansi : DoorSysGraphics::plain;
  d.screen_length = SCREEN_LINES;
  d.user_record = 1;
  // No field on the command line supplies these, so fixed values fill their places.
  d.last_date = "01/01/26";
  d.birth_date = "01/01/70";
  d.last_time = "00:00";
  return write_door_sys(d);
}

// Needs the path besides the fields, because this format takes the node from the file's name.
// node= cannot change that; it is only compared with it.
std::string dorinfo_file(const Fields& f, const fs::path& file) {
  DorinfoInfo d;
  // The node is the digit in the name; a file named otherwise is node 1 to the door.
  std::uint8_t named_node = dorinfo_node(file.filename().string());
  std::uint8_t node = named_node == 0 ? 1 : named_node;
  // With DORINFO3.DEF, node=3 passes and node=5 is refused. The message names the file to use
  // instead, or points to /N when dorinfo_file_name has no name for that node.
  if (f.node && *f.node != node) {
    std::string wanted = dorinfo_file_name(static_cast<std::uint8_t>(*f.node));
    fail(EXIT_USAGE, "node=" + std::to_string(*f.node) + ": DORINFOn.DEF takes its node from " +
                         "its name, and " + file.filename().string() + " is node " +
                         std::to_string(node) +
                         (wanted.empty() ? std::string(" (a door's /N gives nodes above 9)")
                                         : " (call it " + wanted + ")"));
  }
  d.bbs_name = "quern";
  d.sysop_first = "The";
  d.sysop_last = "Sysop";
  d.comm_port = static_cast<std::uint8_t>(f.port.value_or(1));
  d.baud = f.baud;
  // Splits at the first blank, so "One Two Three" becomes "One" and "Two Three". A name without a
  // blank goes whole into the first name and leaves the last name empty.
  std::size_t blank = f.name.find(' ');
  d.first_name = f.name.substr(0, blank);
  d.last_name = blank == std::string::npos ? "" : f.name.substr(blank + 1);
  d.location = f.location;
  d.graphics = f.terminal == Terminal::avatar ? DorinfoGraphics::avatar
               : f.terminal == Terminal::ansi ? DorinfoGraphics::ansi
                                              : DorinfoGraphics::plain;
  d.security = f.security;
  d.minutes_left = f.minutes;
  // The node worked out from the name is written, not the one in f, which may be absent.
  d.node = node;
  return write_dorinfo(d);
}

// Whole or not at all: the file goes to a hidden name beside FILE and is renamed over it.
void write_whole(const fs::path& file, const std::string& bytes) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) fail(EXIT_BAD_INPUT, file.string() + ": is a directory");
  // The temporary file lies in the same directory so that the rename stays within one file system.
  // For DOOR.SYS it is called .DOOR.SYS.dropfile.
  fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".dropfile");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing comes before the test because buffered bytes may reach the disk only now, and a full
    // disk would show up no earlier.
    out.close();
    if (!out) {
      fs::remove(temporary, ec);
      fail(EXIT_BAD_INPUT, file.string() + ": cannot be written: " + std::strerror(errno));
    }
  }
  // Replaces an existing FILE. Until this point the old contents are untouched, so a failed write
  // above does not harm them.
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    fail(EXIT_BAD_INPUT, file.string() + ": cannot be written: " + ec.message());
  }
}

// Every check of the command line, dorinfo_file's own included, is done before write_whole runs,
// so a refused command leaves an existing file as it was. Fields start at argument 4, after the
// command, FORMAT and FILE; with none at all, parse_fields refuses for want of a name.
int write_command(int argc, char** argv) {
  if (argc < 4) fail(EXIT_USAGE, "write needs FORMAT, FILE and the fields");
  const DropFormat& format = format_named(argv[2]);
  fs::path file = argv[3];
  Fields f = parse_fields(argc, argv, 4);
  check_fits(format, f);
  std::string bytes;
  switch (format.kind) {
    case DropKind::exitinfo_bbs:
      bytes = exitinfo_file(f);
      break;
    case DropKind::door32_sys:
      bytes = door32_file(f);
      break;
    case DropKind::door_sys:
      bytes = door_sys_file(f);
      break;
    case DropKind::dorinfo_def:
      bytes = dorinfo_file(f, file);
      break;
  }
  write_whole(file, bytes);
  return 0;
}

// AVATAR is tested first because such a caller has the ANSI flag as well and would otherwise be
// reported as ansi.
const char* terminal_word(const ExitInfoRecord& r) {
  if (r.attribute2 & EXITINFO_AVATAR) return "avatar";
  return (r.attribute & EXITINFO_ANSI) ? "ansi" : "plain";
}

// The steps run from the name to the format, the bytes, the parser and the printed fields.
// Failures after the argument count give exit code 1, since the command line itself was in order.
int read_command(int argc, char** argv) {
  if (argc != 3) fail(EXIT_USAGE, "read takes one FILE");
  fs::path file = argv[2];
  std::string name = file.filename().string();
  // The file's name alone picks the parser; the contents are not looked at to guess a format. A
  // drop file under another name is refused.
  const DropFormat* format = drop_format_named(name);
  if (format == nullptr)
    fail(EXIT_BAD_INPUT, file.string() +
                             ": not a drop file's name (EXITINFO.BBS, DOOR32.SYS, DOOR.SYS or "
                             "DORINFOn.DEF)");
  std::error_code ec;
  if (fs::is_directory(file, ec)) fail(EXIT_BAD_INPUT, file.string() + ": is a directory");
  std::ifstream in(file, std::ios::binary);
  if (!in) fail(EXIT_BAD_INPUT, file.string() + ": cannot be read: " + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(format->max_bytes);
  // Stops at the format's largest size, so a huge file costs no more memory than a real one. Bytes
  // beyond that are not read.
  for (std::istreambuf_iterator<char> it(in), end; it != end && bytes.size() < format->max_bytes;
       ++it)
    bytes.push_back(static_cast<std::uint8_t>(*it));
  if (in.bad()) fail(EXIT_BAD_INPUT, file.string() + ": cannot be read: " + std::strerror(errno));
  // The name goes along with the bytes because a DORINFO file's node is found only there.
  DropFileResult r = format->parse(bytes, name);
  if (!r.file) fail(EXIT_BAD_INPUT, file.string() + ": " + r.error);
  const DropFile& d = *r.file;
  // The same table that check_fits uses decides whether location and node are printed, so a field
  // that write would refuse for this format is left out.
  const Carries& c = carries(format->kind);
  // A DORINFO file prints its own name, since the digit in it is the node. The others print the
  // format's standard name.
  std::cout << "format=" << upper(format->kind == DropKind::dorinfo_def ? name : format->file_name)
            << "\n";
  std::cout << "name=" << d.record.user_name << "\n";
  if (c.location) std::cout << "location=" << d.record.location << "\n";
  std::cout << "minutes=" << d.record.minutes_left << "\n";
  std::cout << "security=" << d.record.security << "\n";
  std::cout << "terminal=" << terminal_word(d.record) << "\n";
  // Node 0 is shown as 1, the node that write assumes when none is given.
  if (c.node) std::cout << "node=" << static_cast<int>(d.node == 0 ? 1 : d.node) << "\n";
  // The kind of link picks the line, so port and socket do not appear together, a pair that write
  // refuses. A local link is shown as port 0, the value that asks write for a local call.
  if (d.link == DropLink::local) std::cout << "port=0\n";
  if (d.link == DropLink::serial) std::cout << "port=" << static_cast<int>(d.comm_port) << "\n";
  if (d.link == DropLink::telnet) std::cout << "socket=" << d.socket << "\n";
  std::cout << "baud=" << d.record.baud << "\n";
  return 0;
}

}  // namespace

// Help that was asked for goes to standard output with exit code 0. A missing or unknown command
// prints the same text to standard error with exit code 2, so a script can tell the two apart.
int main(int argc, char** argv) {
  std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << USAGE;
    return 0;
  }
  if (command == "write") return write_command(argc, argv);
  if (command == "read") return read_command(argc, argv);
  std::cerr << USAGE;
  return EXIT_USAGE;
}
