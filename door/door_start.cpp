// The start routine; see door_start.h.
#include "door/door_start.h"

#include <algorithm>
#include <vector>

#include "door/comm.h"
#include "door/door_halt.h"
#include "door/door_init.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/dos_calls.h"
#include "door/drop_files.h"
#include "door/lang.h"
#include "door/status_bar.h"
#include "door/text_utils.h"
#include "platform/far_ptr.h"
#include "platform/inherited_link.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/unusable_file.h"

namespace door {

namespace {
// Turns a command line into options, loads the caller's drop file and puts the library into door
// mode. The parser touches no shared state and hands back either a full option set or one error
// line. The start routine fills state from the options first and the drop file second, so the file
// can override them, then opens the port, draws the status bar and swaps the channels. door_init
// has to run before it, since that call clears the same records and hooks. A bad command line, an
// unusable drop file or a port driver that fails to start ends the program.
constexpr std::uint16_t PSP_COMMAND_TAIL = 0x80;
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

// The length test comes first because digit indexes t unchecked. Hours are added up, so 23:59
// passes and 24:00 fails at 2 * 10 + 4 = 24; for minutes a tens digit up to 5 is enough.
bool is_clock_time(std::string_view t) {
  auto digit = [&](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  return t.size() == 5 && digit(0) && digit(1) && t[2] == ':' && digit(3) && digit(4) &&
         (t[0] - '0') * 10 + (t[1] - '0') <= 23 && t[3] <= '5';
}

// Callers go on to use the value they have just tested, which holds only because halt does not
// come back.
void halt_with(const std::string& line, int code) {
  writeln_stdout(line);
  halt(code);
}

// The drop file's record becomes the door's; its link and node win over the command line's,
// but a local call asked for stays local.
int take_drop_file(const DropFile& d, const DoorOptions& o) {
  exitinfo = d.record;
  state.ansi = (exitinfo.attribute & EXITINFO_ANSI) != 0;
  state.avatar = (exitinfo.attribute2 & EXITINFO_AVATAR) != 0;
  state.exitinfo_read = true;
  // as_given leaves the port and local flag that door_start took from the options, so those must
  // be set before this runs.
  switch (d.link) {
    case DropLink::as_given:
      break;
    case DropLink::local:
      state.local_mode = true;
      break;
    case DropLink::serial:
      state.comm_port = d.comm_port;
      break;
    case DropLink::telnet:
      state.comm_port = 1;  // the socket becomes the FOSSIL driver's first port
      break;
  }
  // A node given with /N is kept even if the file names another, and a 0 in the file leaves the
  // node as it was.
  if (d.node != 0 && !o.node_given) state.node = d.node;
  if (o.local) state.local_mode = true;
  return d.link == DropLink::telnet ? d.socket : -1;
}
}  // namespace

const char* door_usage() {
  return USAGE;
}

// The first bad word ends the parse with its error; a repeated option overwrites the value of the
// earlier one.
DoorOptionsResult parse_door_options(std::string_view command_line) {
  DoorOptions o;
  std::vector<std::string> words = split_command_line(command_line);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() < 2 || (w[0] != '/' && w[0] != '-'))
      return {std::nullopt, "unexpected \"" + w + "\" (options start with / or -; see /?)"};
    char letter = upcase_char(w[1]);
    std::string value = w.substr(2);
    // /N3, /N:3, /N=3 and /N 3 all give 3: one separator is dropped, and if nothing is left the
    // next word is the value.
    if (!value.empty() && (value[0] == ':' || value[0] == '=')) value.erase(0, 1);
    bool takes_value = letter != 'L' && letter != '?' && letter != 'H';
    if (takes_value && value.empty()) {
      if (i + 1 >= words.size())
        return {std::nullopt, std::string("/").append(1, letter).append(" needs a value")};
      value = words[++i];
    }
    // A zero counts only when the trimmed text is exactly 0, so other text that converts to 0 is
    // refused instead of passing as a real zero.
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
        // /P0 means the same as /L, and a later /P2 changes the port but does not clear the local
        // flag.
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
        // 09:00-17:30 splits into characters 0-4 and 6-10 around the dash. The size guard keeps
        // substr from throwing on a short value, so that it reaches the error below. The start may
        // be later than the end.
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
  // Checked after the loop so that the options can come in any order and /? works without /D.
  if (!o.help && o.drop_path.empty())
    return {std::nullopt, "no drop file: give /D<folder> (see /?)"};
  return {o, {}};
}

std::string door_command_line() {
  // The tail at offset 80h of the program's prefix: a length byte, then the text (with the
  // blank before it), which DOS ends with a CR.
  std::uint16_t psp = dos_program_segment();
  if (psp == 0) return {};
  std::uint32_t at = FarPtr{PSP_COMMAND_TAIL, psp}.linear();
  Machine& m = machine();
  // The cap keeps a wrong length byte from reading on past the tail.
  std::size_t length = std::min<std::size_t>(m.read8(at), COMMAND_TAIL_MAX);
  std::string tail;
  for (std::size_t i = 0; i < length; ++i)
    tail.push_back(static_cast<char>(m.read8(at + 1 + static_cast<std::uint32_t>(i))));
  return tail;
}

void door_start(std::string_view command_line) {
  DoorOptionsResult parsed = parse_door_options(command_line);
  if (!parsed.options) halt_with(parsed.error, EXIT_BAD_COMMAND_LINE);
  const DoorOptions& o = *parsed.options;
  if (o.help) {
    write_stdout(USAGE);
    halt(0);
  }
  DropFileChoice drop = choose_drop_file(o.drop_path, o.node);
  // The backslash matters because file names are appended directly to this path further down.
  state.system_path = o.system_path.empty() ? drop.folder : add_backslash(o.system_path);
  state.node_dir = "";
  state.node = o.node;
  state.comm_port = o.local ? 0 : o.comm_port;
  state.local_mode = o.local;
  // EXITINFO.BBS is the library's own file, read back around a shell under this name.
  state.exitinfo_path = drop.format->kind == DropKind::exitinfo_bbs ? drop.path : "";
  DropFileResult loaded = load_drop_file(*drop.format, drop.path);
  // The name shown is what follows the last backslash, slash or colon; for a bare name
  // find_last_of gives npos, and npos + 1 wraps to 0, which keeps it whole.
  if (!loaded.file) {
    // The host adds a line of its own naming the file and the folder (the problem is the
    // message after its leading square); the door goes back to it, as it expects of a door.
    if (loaded.missing)
      note_unusable_file({"drop file", drop.folder, drop.looked_for, ""});
    else
      note_unusable_file({"drop file",
                          drop.folder,
                          {upcase_str(drop.path.substr(drop.path.find_last_of("\\/:") + 1))},
                          loaded.error.substr(loaded.error.find(' ') + 1)});
    halt_with(loaded.error, 0);
  }
  int socket_handle = take_drop_file(*loaded.file, o);
  // The exit handler picks its write-back by this kind; left at door_init's EXITINFO.BBS it would
  // use the wrong format for the other files.
  set_drop_kind(drop.format->kind);
  // A local call drops any port the drop file set, such as the 1 of a telnet link combined with
  // /L. Otherwise ports shift from 1-based to 0-based, COM1 becoming port 0.
  if (state.local_mode) state.comm_port = 0;
  fossil_set_port(state.local_mode || state.comm_port == 0
                      ? NO_PORT
                      : static_cast<std::uint16_t>(state.comm_port - 1));

  // The colours, switches and texts from here on are assigned unconditionally, so a program's own
  // values last only if set after this call.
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
  // Cannot wrap below zero: the node is at least 1, as /N refuses 0 and a drop file's 0 is
  // ignored.
  state.useron_index = static_cast<std::uint32_t>(state.node - 1);
  state.log_file = o.log_file.empty() ? state.system_path + "DOOR*N.LOG" : o.log_file;
  state.text_dir = o.text_dir;
  state.text_dir_2 = state.system_path;
  std::string language =
      o.language_file.empty() ? state.system_path + "ENGLISH.RAL" : o.language_file;
  lang_open(language);
  // Hooks the program has already set are kept; only empty ones get the default.
  if (state.minute_hook == nullptr) state.minute_hook = default_minute_hook;
  if (state.inactivity_hook == nullptr) state.inactivity_hook = default_inactivity_hook;
  idle_limit_minutes = o.idle_minutes;
  // The same hours go to all seven days.
  state.paging_start.fill(o.paging_start);
  state.paging_end.fill(o.paging_end);
  // Must come before fossil_init, which is to find the link in place. A failed attach only prints
  // a line and the start goes on.
  if (!state.local_mode && socket_handle >= 0) {
    // The caller's socket is plugged into COM1, unless the host already put a link there.
    std::string error;
    if (!attach_inherited_link(socket_handle, error))
      writeln_stdout(std::string(drop.format->file_name) + " socket " +
                     std::to_string(socket_handle) + ": " + error);
  }
  // door_active is still false here, so the exit handler skips the drop file write-back and the
  // log line.
  if (!state.local_mode && !fossil_init()) {
    fossil_missing_message();
    door_halt();
  }
  // Pages 1 to 10 are kept, 10 being no bar; 0 or 11 becomes 1.
  std::uint8_t page = exitinfo.status_page;
  if (page < 1 || page > STATUS_OFF) page = 1;
  exitinfo.status_page = 0;  // nothing is drawn yet: the first page is drawn whatever it is
  status_bar_show(page);
  // Last, because it logs the caller's name from the loaded record and from then on the exit
  // handler hands the call back in full.
  door_mode_on();
}

}  // namespace door
