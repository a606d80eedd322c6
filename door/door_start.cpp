// The start routine; see door_start.h.
#include "door/door_start.h"

#include <algorithm>
#include <vector>

#include "door/comm.h"
#include "door/door32.h"
#include "door/door_files.h"
#include "door/door_init.h"
#include "door/door_state.h"
#include "door/door_sys.h"
#include "door/door_time.h"
#include "door/dorinfo.h"
#include "door/key_input.h"
#include "door/lang.h"
#include "door/status_bar.h"
#include "door/terminal.h"
#include "door/text_utils.h"
#include "platform/inherited_link.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"

namespace door {

namespace {
constexpr std::size_t DOOR32_MAX = 4096;
constexpr std::int16_t DROP_KIND_DOOR32 = 1;
constexpr std::int16_t DROP_KIND_DOOR_SYS = 2, DROP_KIND_DORINFO = 3;
constexpr std::size_t TEXT_DROP_MAX = 16384;  // 52 lines of 255 characters, and room
constexpr std::uint8_t ANSI_BIT = 0x08, CLEAR_BIT = 0x02, AVATAR_BIT = 0x02;

constexpr const char* USAGE =
    "usage: DOOR /D<drop folder or file> [/N<node>] [/P<COM port>|/L] [/S<system folder>]\r\n"
    "            [/G<log file>] [/T<text folder>] [/A<language file>] [/I<idle minutes>]\r\n"
    "            [/W<HH:MM-HH:MM>]\r\n"
    "  /D  folder of EXITINFO.BBS, DOOR32.SYS, DOOR.SYS or DORINFOn.DEF, or the file\r\n"
    "  /N  node number (default 1, or the drop file's)  /P  COM port from 1 (0 = local)\r\n"
    "  /L  local call at this keyboard                 /S  system folder (default: /D's)\r\n"
    "  /G  system log, *N = node (default DOOR*N.LOG)  /T  first folder for display files\r\n"
    "  /A  language file (default ENGLISH.RAL in /S)   /I  idle minutes to hang up (0 never)\r\n"
    "  /W  paging hours, every day (default: always)\r\n";

bool ends_with_ci(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && upcase_str(s.substr(s.size() - tail.size())) == tail;
}

std::string folder_of(std::string_view file) {
  std::size_t slash = file.find_last_of("\\/:");
  return slash == std::string_view::npos ? std::string() : std::string(file.substr(0, slash + 1));
}

bool is_clock_time(std::string_view t) {
  auto digit = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  return t.size() == 5 && digit(0) && digit(1) && t[2] == ':' && digit(3) && digit(4) &&
         (t[0] - '0') * 10 + (t[1] - '0') <= 23 && t[3] <= '5';
}

bool file_exists(const std::string& name) {
  std::uint16_t h = 0;
  if (dos_open(name, OPEN_READ_DENY_WRITE & 0x0F, h) != 0) return false;
  (void)dos_close(h);  // only looked for it
  return true;
}

void halt_with(const std::string& line, int code) {
  writeln_stdout(line);
  halt(code);
}

// DOOR32.SYS gives the caller and the link; the record is filled from it as the host would.
// Returns the caller's telnet socket handle, or -1 for any other link.
int read_door32(const std::string& name) {
  std::vector<std::uint8_t> bytes;
  if (read_file(name, OPEN_READ_DENY_WRITE, DOOR32_MAX, bytes) != 0)
    halt_with(std::string(1, static_cast<char>(254)) + " Error opening DOOR32.SYS! (READ)", 0);
  // A damaged drop file ends the door as a missing one does: with its reason, back to the host.
  Door32Result r = parse_door32(bytes);
  if (!r.info) halt_with(std::string(1, static_cast<char>(254)) + " " + r.error, 0);
  const Door32Info& d = *r.info;
  exitinfo.user_name = d.real_name;
  exitinfo.handle = d.handle_name;
  exitinfo.security = d.security;
  exitinfo.minutes_left = d.minutes_left == 0 ? 1 : d.minutes_left;
  exitinfo.baud = static_cast<std::uint16_t>(d.baud > 0xFFFF ? 0xFFFF : d.baud);
  // DOOR32.SYS counts the user file's records from 1, the host's record number from 0.
  exitinfo.user_record =
      static_cast<std::int16_t>(std::clamp<std::int32_t>(d.user_record - 1, 0, 0x7FFF));
  exitinfo.screen_length = 24;
  exitinfo.status_page = 1;
  // Every emulation above plain text takes ANSI; an AVATAR caller gets AVATAR codes on top.
  bool ansi = d.emulation != Door32Emulation::ascii;
  exitinfo.attribute = static_cast<std::uint8_t>((ansi ? ANSI_BIT : 0) | CLEAR_BIT);
  exitinfo.attribute2 = d.emulation == Door32Emulation::avatar ? AVATAR_BIT : 0;
  exitinfo.rip_mode = d.emulation == Door32Emulation::rip;
  exitinfo.image = exitinfo_encode(exitinfo);
  state.ansi = (exitinfo.attribute & ANSI_BIT) != 0;
  state.avatar = (exitinfo.attribute2 & AVATAR_BIT) != 0;
  state.exitinfo_read = true;
  if (d.link == Door32Link::local) state.local_mode = true;
  if (d.link == Door32Link::serial) state.comm_port = static_cast<std::uint8_t>(d.handle);
  // A telnet socket becomes the FOSSIL driver's first port.
  if (d.link == Door32Link::telnet) state.comm_port = 1;
  state.node = static_cast<std::uint8_t>(d.node == 0 ? 1 : d.node);
  return d.link == Door32Link::telnet ? static_cast<int>(d.handle) : -1;
}

// DOOR32.SYS, DOOR.SYS, DORINFOn.DEF: the host reads nothing back from them.
void door32_writer() {}

enum class DropForm { exitinfo, door32, door_sys, dorinfo };

std::string base_name(std::string_view path) {
  std::size_t slash = path.find_last_of("\\/:");
  return upcase_str(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

DropForm form_of(std::string_view file) {
  std::string b = base_name(file);
  if (b == "DOOR32.SYS") return DropForm::door32;
  if (b == "DOOR.SYS") return DropForm::door_sys;
  if (dorinfo_node(b) != 0) return DropForm::dorinfo;
  return DropForm::exitinfo;
}

// DOOR.SYS and DORINFOn.DEF: the record and the line through the form's own mapping, a
// damaged file refused as DOOR32.SYS is.
void read_text_drop(const std::string& name, DropForm form) {
  std::vector<std::uint8_t> bytes;
  if (read_file(name, OPEN_READ_DENY_WRITE, TEXT_DROP_MAX, bytes) != 0)
    halt_with(
        std::string(1, static_cast<char>(254)) + " Error opening " + base_name(name) + "! (READ)",
        0);
  std::string error;
  DropLink link;
  if (form == DropForm::door_sys) {
    DoorSysResult r = parse_door_sys(bytes);
    if (r.info) link = door_sys_to_exitinfo(*r.info, exitinfo);
    error = r.error;
  } else {
    DorinfoResult r = parse_dorinfo(bytes, name);
    if (r.info) link = dorinfo_to_exitinfo(*r.info, exitinfo);
    error = r.error;
  }
  if (!error.empty()) halt_with(std::string(1, static_cast<char>(254)) + " " + error, 0);
  state.ansi = (exitinfo.attribute & ANSI_BIT) != 0;
  state.avatar = (exitinfo.attribute2 & AVATAR_BIT) != 0;
  state.exitinfo_read = true;
  if (link.local) state.local_mode = true;
  state.comm_port = link.comm_port;
  state.node = link.node;
}
}  // namespace

const char* door_usage() {
  return USAGE;
}

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

DoorOptionsResult parse_door_options(std::string_view command_line) {
  DoorOptions o;
  std::vector<std::string> words = split_command_line(command_line);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() < 2 || (w[0] != '/' && w[0] != '-'))
      return {std::nullopt, "unexpected \"" + w + "\" (options start with / or -; see /?)"};
    char letter = upcase_char(w[1]);
    std::string value = w.substr(2);
    if (!value.empty() && (value[0] == ':' || value[0] == '=')) value.erase(0, 1);
    bool takes_value = letter != 'L' && letter != '?' && letter != 'H';
    if (takes_value && value.empty()) {
      if (i + 1 >= words.size())
        return {std::nullopt, std::string("/").append(1, letter).append(" needs a value")};
      value = words[++i];
    }
    auto number = [&](std::int32_t max, std::int32_t& out) {
      out = text_to_int(value);
      return !(out == 0 && trim(value) != "0") && out >= 0 && out <= max;
    };
    std::int32_t n = 0;
    switch (letter) {
      case 'D':
        o.drop_path = value;
        break;
      case 'N':
        if (!number(255, n) || n == 0)
          return {std::nullopt, "/N takes a node from 1 to 255, not " + value};
        o.node = static_cast<std::uint8_t>(n);
        o.node_given = true;
        break;
      case 'P':
        if (!number(255, n))
          return {std::nullopt, "/P takes a COM port from 0 to 255, not " + value};
        o.comm_port = static_cast<std::uint8_t>(n);
        if (n == 0) o.local = true;
        break;
      case 'L':
        o.local = true;
        break;
      case 'S':
        o.system_path = value;
        break;
      case 'G':
        o.log_file = value;
        break;
      case 'T':
        o.text_dir = value;
        break;
      case 'A':
        o.language_file = value;
        break;
      case 'I':
        if (!number(1440, n))
          return {std::nullopt, "/I takes minutes from 0 to 1440, not " + value};
        o.idle_minutes = static_cast<std::uint16_t>(n);
        break;
      case 'W': {
        std::string from = value.substr(0, 5), to = value.size() > 6 ? value.substr(6) : "";
        if (value.size() != 11 || value[5] != '-' || !is_clock_time(from) || !is_clock_time(to))
          return {std::nullopt, "/W takes paging hours as HH:MM-HH:MM, not " + value};
        o.paging_start = from;
        o.paging_end = to;
        break;
      }
      case '?':
      case 'H':
        o.help = true;
        break;
      default:
        return {std::nullopt, "unknown option " + w + " (see /?)"};
    }
  }
  if (!o.help && o.drop_path.empty())
    return {std::nullopt, "no drop file: give /D<folder> (see /?)"};
  return {o, {}};
}

std::string door_command_line() {
  return machine().config().command_line;
}

void door_start(std::string_view command_line) {
  DoorOptionsResult parsed = parse_door_options(command_line);
  if (!parsed.options) halt_with(parsed.error, EXIT_BAD_COMMAND_LINE);
  const DoorOptions& o = *parsed.options;
  if (o.help) {
    write_stdout(USAGE);
    halt(0);
  }
  std::string drop = o.drop_path;
  std::string folder;
  DropForm form = DropForm::exitinfo;
  if (ends_with_ci(drop, ".SYS") || ends_with_ci(drop, ".BBS") || dorinfo_node(drop) != 0) {
    folder = folder_of(drop);
    form = form_of(drop);
  } else {
    // A folder: the first of the forms there, EXITINFO.BBS when there is none.
    folder = add_backslash(drop);
    drop = folder + "EXITINFO.BBS";
    for (std::string name : {std::string("EXITINFO.BBS"), std::string("DOOR32.SYS"),
                             std::string("DOOR.SYS"), dorinfo_file_name(o.node)})
      if (!name.empty() && file_exists(folder + name)) {
        drop = folder + name;
        form = form_of(name);
        break;
      }
  }
  bool door32 = form == DropForm::door32;
  state.system_path = o.system_path.empty() ? folder : add_backslash(o.system_path);
  state.node_dir = "";
  state.node = o.node;
  state.comm_port = o.local ? 0 : o.comm_port;
  state.local_mode = o.local;
  int socket_handle = -1;
  if (door32) {
    state.exitinfo_path = "";
    socket_handle = read_door32(drop);
    state.drop_kinds[DROP_KIND_DOOR32] = {door32_writer, "DOOR32.SYS"};
    state.drop_kind = DROP_KIND_DOOR32;
    if (o.node_given) state.node = o.node;
    if (o.local) state.local_mode = true;
  } else if (form == DropForm::door_sys || form == DropForm::dorinfo) {
    state.exitinfo_path = "";
    read_text_drop(drop, form);
    std::int16_t kind = form == DropForm::door_sys ? DROP_KIND_DOOR_SYS : DROP_KIND_DORINFO;
    state.drop_kinds[static_cast<std::size_t>(kind)] = {door32_writer, base_name(drop)};
    state.drop_kind = kind;
    if (o.node_given) state.node = o.node;
    if (o.local) state.local_mode = true;
  } else {
    state.exitinfo_path = drop;
    door_read_exitinfo();
  }
  if (state.local_mode) state.comm_port = 0;
  state.port = state.local_mode || state.comm_port == 0
                   ? NO_PORT
                   : static_cast<std::uint16_t>(state.comm_port - 1);

  config.status_fg = 0;
  config.status_bg = 3;
  config.chat_fg = 15;
  config.chat_bg = 4;
  config.node_messages_on = true;
  config.short_log = false;
  state.shell_out_text = "\r\nThe sysop has gone to DOS for a moment, please hold on...\r\n";
  state.shell_back_text = "\r\nThe sysop is back.\r\n";
  state.connect_suffix = "ARQ";
  state.status_caption = "quern door";
  state.useron_index = static_cast<std::uint32_t>(state.node - 1);
  state.log_file = o.log_file.empty() ? state.system_path + "DOOR*N.LOG" : o.log_file;
  state.text_dir = o.text_dir;
  state.text_dir_2 = state.system_path;
  std::string language =
      o.language_file.empty() ? state.system_path + "ENGLISH.RAL" : o.language_file;
  lang_open(language);
  if (state.minute_hook == nullptr) state.minute_hook = default_minute_hook;
  if (state.inactivity_hook == nullptr) state.inactivity_hook = default_inactivity_hook;
  idle_limit_minutes = o.idle_minutes;
  state.paging_start.fill(o.paging_start);
  state.paging_end.fill(o.paging_end);
  if (!state.local_mode && socket_handle >= 0) {
    // The caller's socket is plugged into COM1, unless the host already put a link there.
    std::string error;
    if (!attach_inherited_link(socket_handle, error))
      writeln_stdout("DOOR32.SYS socket " + std::to_string(socket_handle) + ": " + error);
  }
  if (!state.local_mode) fossil_init();
  state.saved_output = output_channel;
  state.saved_input = input_channel;
  output_channel = door_output;
  input_channel = door_read_key;
  std::uint8_t page = exitinfo.status_page;
  if (page < 1 || page > STATUS_OFF) page = 1;
  exitinfo.status_page = 0;  // nothing is drawn yet: the first page is drawn whatever it is
  status_bar_show(page);
  state.door_active = true;
}

}  // namespace door
