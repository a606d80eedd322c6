// The DOS shell and external commands; see shell.h.
#include "door/shell.h"

#include <array>
#include <vector>

#include "door/comm.h"
#include "door/door_halt.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/dos_calls.h"
#include "door/drop_files.h"
#include "door/node_files.h"
#include "door/shell_quoting.h"
#include "door/status_bar.h"
#include "door/system_log.h"
#include "door/terminal.h"
#include "door/text_utils.h"
#include "platform/machine.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/dos_calls.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

namespace door {

namespace {
constexpr std::size_t MAX_REPLACEMENT = 40;
constexpr std::uint8_t SHELL_STATUS = 255;
constexpr std::string_view SHELL_STATUS_TEXT = "DOS shell";

constexpr std::array<std::string_view, 4> DOS_INTERPRETERS{"COMMAND", "CMD", "4DOS", "NDOS"};
// Shells whose single quotes take every byte as it is. Other host shells (fish, csh, tcsh, rc,
// ...) treat a backslash or a "!" inside single quotes their own way.
constexpr std::array<std::string_view, 12> POSIX_SHELLS{
    "sh", "bash", "rbash", "dash", "ash", "ksh", "ksh93", "mksh", "lksh", "posh", "yash", "zsh"};
constexpr std::size_t PSP_MEMORY_TOP = 0x02;

struct Piece {
  std::string text;
  bool from_caller;
};

std::string base_name(std::string_view program) {
  std::size_t slash = program.find_last_of("\\/:");
  std::string_view b = slash == std::string_view::npos ? program : program.substr(slash + 1);
  if (std::size_t dot = b.rfind('.'); dot != std::string_view::npos) b = b.substr(0, dot);
  return std::string(b);
}

bool is_posix_shell(std::string_view program) {
  std::string b = base_name(program);
  for (std::string_view s : POSIX_SHELLS)
    if (b == s) return true;
  return false;
}

// Expands into pieces that remember whether their text is the caller's.
std::vector<Piece> expand_pieces(std::string_view command, ExpandedCommand& flags) {
  std::vector<Piece> pieces;
  std::string plain;
  auto literal = [&](std::string_view s) { plain += s; };
  auto replaced = [&](std::string s, bool from_caller) {
    pieces.push_back({plain, false});
    plain.clear();
    pieces.push_back({cut(s, MAX_REPLACEMENT), from_caller});
  };
  // COMSPEC is the sysop's, not the caller's, and the host's $SHELL may have a long path: cut,
  // it would name no program and no longer match COMSPEC.
  auto whole = [&](std::string s) {
    pieces.push_back({plain, false});
    plain.clear();
    pieces.push_back({std::move(s), false});
  };
  const std::string& name = exitinfo.user_name;
  std::size_t space = name.find(' ');
  std::string first = space == std::string::npos ? name : name.substr(0, space);
  std::string last = space == std::string::npos ? name : name.substr(space + 1);
  std::string cmd = cut(command);
  for (std::size_t i = 0; i < cmd.size(); ++i) {
    if (cmd[i] != '*' || i + 1 == cmd.size()) {
      literal(std::string_view(cmd).substr(i, 1));
      continue;
    }
    char m = upcase_char(cmd[i + 1]);
    switch (m) {
      case '!':
      case '0':
      case '1':
      case 'A':
      case 'D':
        break;
      case '#':
        flags.keep_chat = false;
        break;
      case 'B':
        replaced(num_to_str(exitinfo.baud), false);
        break;
      case 'C':
        whole(dos_getenv("COMSPEC").value_or(""));
        break;
      case 'F':
        replaced(first, true);
        break;
      case 'L':
        replaced(last, true);
        break;
      case 'G':
        replaced(state.ansi ? "1" : "0", false);
        break;
      case 'H':
        flags.keep_port = true;
        break;
      case 'M':
        flags.use_swap = true;
        break;
      case 'N':
        replaced(num_to_str(state.node), false);
        break;
      case 'P':
        replaced(num_to_str(state.comm_port), false);
        break;
      case 'R':
        replaced(num_to_str(exitinfo.user_record), false);
        break;
      case 'T':
        replaced(num_to_str(exitinfo.minutes_left), false);
        break;
      default:
        literal(std::string_view(cmd).substr(i, 1));
        continue;
    }
    ++i;  // the macro letter
  }
  pieces.push_back({plain, false});
  return pieces;
}

void refuse(ExpandedCommand& e, const char* why) {
  if (e.refused) return;
  e.refused = true;
  e.refusal = why;
}

// Quoting for a tail that no shell parses: it is split into words at blanks and double quotes,
// the way DOS programs' start-up code does it. Always quoted, so the caller's text can never
// begin the tail with the "/C" that hands it to the host's shell, and an empty name is still
// a word.
std::string quote_as_words(std::string_view text) {
  std::string out = "\"";
  // A DOS command tail knows no escape: a double quote inside would end the word.
  for (char c : text) out.push_back(c == '"' ? '\'' : c);
  return out + "\"";
}
}  // namespace

bool is_dos_interpreter(std::string_view program) {
  std::string b = upcase_str(base_name(program));
  for (std::string_view s : DOS_INTERPRETERS)
    if (b == s) return true;
  return false;
}

bool is_command_interpreter(std::string_view program) {
  if (program.empty()) return false;
  if (auto comspec = dos_getenv("COMSPEC"); comspec && upcase_str(*comspec) == upcase_str(program))
    return true;
  return is_posix_shell(program) || is_dos_interpreter(program);
}

std::string quote_for_interpreter(std::string_view text, std::string_view interpreter) {
  if (is_posix_shell(interpreter)) {
    // Inside single quotes a POSIX shell takes every byte as it is; a quote ends, is escaped
    // and starts again.
    std::string out = "'";
    for (char c : text) {
      if (c == '\'')
        out += "'\\''";
      else
        out.push_back(c);
    }
    return out + "'";
  }
  std::string out = "\"";
  if (is_dos_interpreter(interpreter)) {
    // A DOS interpreter acts on these even inside quotes: they are not the caller's to give.
    for (char c : text) {
      bool special = c == '"' || c == '%' || c == '|' || c == '<' || c == '>' || c == '&' ||
                     c == '^' || static_cast<std::uint8_t>(c) < 0x20;
      out.push_back(special ? '_' : c);
    }
    return out + "\"";
  }
  // A shell whose quoting rules are not known here: only characters that mean nothing to any
  // shell are kept.
  for (char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == ' ' || c == '.' || c == ',' || c == '_' || c == '-';
    out.push_back(plain ? c : '_');
  }
  return out + "\"";
}

std::string expand_macros(std::string_view command) {
  ExpandedCommand flags;
  std::string out;
  for (const Piece& p : expand_pieces(command, flags)) out += p.text;
  return cut(out);
}

ExpandedCommand expand_command(std::string_view command) {
  ExpandedCommand e;
  std::vector<Piece> pieces = expand_pieces(command, e);
  // The program is everything up to the first blank after the leading blanks.
  std::string whole;
  for (const Piece& p : pieces) whole += p.text;
  std::size_t start = whole.find_first_not_of(' ');
  if (start == std::string::npos) return e;
  std::size_t end = whole.find(' ', start);
  std::size_t program_end = end == std::string::npos ? whole.size() : end;
  std::size_t params_start = end == std::string::npos ? whole.size() : end + 1;

  std::size_t at = 0;
  for (const Piece& p : pieces) {
    std::size_t from = at, to = at + p.text.size();
    at = to;
    // Touching the program's word at all, even empty, is the caller naming what runs.
    if (p.from_caller && from <= program_end && to >= start)
      refuse(e, "the caller's name would name the program");
  }
  e.program = whole.substr(start, program_end - start);
  if (e.refused) return e;
  enum class Quoting { words, shell, marked };
  const bool posix = is_posix_shell(e.program);
  auto parameters = [&](Quoting how) {
    std::string out;
    ShellPlaceTracker place;  // where a POSIX shell would read each piece
    std::size_t pos = 0;
    for (const Piece& p : pieces) {
      std::size_t from = pos, to = pos + p.text.size();
      pos = to;
      // An empty name at the very start of the parameters still stands for a word.
      if (to < params_start || (to == params_start && !p.text.empty())) continue;
      std::string_view part =
          std::string_view(p.text).substr(from < params_start ? params_start - from : 0);
      if (!p.from_caller) {
        out += part;
        place.feed(part);
      } else if (how == Quoting::marked) {
        out.push_back('\x01');
      } else if (how == Quoting::words) {
        out += quote_as_words(part);
      } else if (!posix) {
        out += quote_for_interpreter(part, e.program);
      } else if (auto quoted = quote_for_place(part, place.place())) {
        out += *quoted;
      } else {
        refuse(e, "the caller's name would stand where the shell reads it as code");
      }
    }
    return out;
  };
  // Only COMSPEC followed by "/C" hands the rest of the line to a shell; any other tail is
  // split into words with no shell involved, and gets quoting for that.
  e.parameters = parameters(Quoting::words);
  if (is_command_interpreter(e.program)) {
    auto comspec = dos_getenv("COMSPEC");
    std::size_t i = e.parameters.find_first_not_of(" \t");
    bool slash_c = i != std::string::npos && i + 1 < e.parameters.size() &&
                   e.parameters[i] == '/' && upcase_char(e.parameters[i + 1]) == 'C';
    if (comspec && upcase_str(*comspec) == upcase_str(e.program) && slash_c)
      e.parameters = parameters(Quoting::shell);
    else if (caller_text_reaches_command_word(parameters(Quoting::marked)))
      refuse(e, "the caller's name would be a shell's option or the text it runs");
  }
  if (e.refused) e.parameters.clear();
  e.parameters = cut(e.parameters);
  return e;
}

void resize_program_memory(FarPtr top) {
  std::uint16_t psp = dos_program_segment();
  if (psp == 0) return;
  auto paragraphs = static_cast<std::uint16_t>(top.segment + (top.offset + 15) / 16 - psp);
  dos_resize_program(paragraphs);
}

void door_shell(std::string_view command) {
  std::uint8_t kept_status = useron_entry().status;
  std::string kept_status_text = useron_entry().status_text;
  ExpandedCommand cmd = expand_command(command);
  bool kept_frozen = state.time_frozen;
  state.time_frozen = true;
  std::uint8_t page = exitinfo.status_page;
  // The command gets the drop file as it stands now, where the host reads one back.
  const DropFormat& drop = drop_format(drop_kind());
  if (drop.write_back != nullptr) drop.write_back();
  status_bar_show(STATUS_OFF);
  std::string noted_dir = dos_current_dir();
  dos_change_dir(state.start_dir);
  useron_set_status(SHELL_STATUS, SHELL_STATUS_TEXT);
  door_update_useron();
  // The program keeps what it uses now, live heap blocks included; the free room above goes to
  // the child, and the whole block comes back afterwards, however large it was.
  std::uint16_t psp = dos_program_segment();
  std::uint16_t memory_top = psp == 0 ? 0 : machine().read16(FarPtr{PSP_MEMORY_TOP, psp}.linear());
  resize_program_memory(heap_used_top());
  if (!cmd.keep_port) fossil_deinit();
  if (cmd.refused) {
    log_write("Command refused: " + cmd.refusal + ".");
  } else if (!cmd.program.empty()) {
    if (cmd.use_swap && state.swap_exec_hook != nullptr) {
      state.swap_exec_hook(cmd.program, cmd.parameters);
    } else {
      // The run time takes over no interrupt vectors of its own, so there are none to hand back
      // around the child.
      dos_exec(cmd.program, cmd.parameters);
    }
  }
  if (memory_top != 0) resize_program_memory(FarPtr{0, memory_top});
  if (!fossil_reopen()) {
    fossil_missing_message();
    door_halt();
  }
  door_reset_idle();
  if (!noted_dir.empty()) dos_change_dir(noted_dir);
  if (drop.read_back != nullptr) drop.read_back();
  exitinfo.wants_chat = exitinfo.wants_chat && cmd.keep_chat;
  status_bar_show(static_cast<std::uint8_t>(page + 10));
  state.time_frozen = kept_frozen;
  useron_set_status(kept_status, kept_status_text);
  door_update_useron();
}

void sysop_shell() {
  bool kept_remote_off = state.remote_off;
  state.remote_off = false;
  write_stdout(state.shell_out_text);
  SavedScreen s = screen_save(1, 1, 80, 25);
  status_bar_show(STATUS_OFF);
  crt_clear_screen();
  door_shell(state.shell_swap ? "*C*M" : "*C");
  screen_restore(std::move(s));
  write_stdout(state.shell_back_text);
  state.remote_off = kept_remote_off;
}

}  // namespace door
