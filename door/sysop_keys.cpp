// Sysop keys; see sysop_keys.h.
#include "door/sysop_keys.h"

#include <algorithm>
#include <array>
#include <random>

#include "door/clear_screen.h"
#include "door/comm.h"
#include "door/display_file.h"
#include "door/door_halt.h"
#include "door/door_output.h"
#include "door/door_state.h"
#include "door/door_time.h"
#include "door/key_input.h"
#include "door/lang.h"
#include "door/node_files.h"
#include "door/shell.h"
#include "door/status_bar.h"
#include "door/sysop_chat.h"
#include "door/system_log.h"
#include "door/terminal.h"
#include "door/text_utils.h"
#include "platform/runtime/crt.h"
#include "platform/runtime/runtime.h"

namespace door {

namespace {
// Binds the local keyboard's extended keys to the sysop's actions on the running call.
// install_sysop_keys fills `state.sysop_key_table`, indexed by scan code, and the handlers then
// change `exitinfo` and `state`, send text to the caller or end the program through door_halt. The
// paging and security dialogs borrow the status bar's two rows and finish with redraw_page, so
// they do nothing while the bar is frozen. Alt-F1 to Alt-F10 share run_alt_function_key, which
// shows a file or hands a command to door_shell.
constexpr int DIALOG_ROW = 23;
constexpr int DIALOG_LOWER_ROW = 24;
constexpr int BAR_WIDTH = 80;
constexpr char ESC = 0x1B;
constexpr int NOISE_LENGTH = 51;
constexpr std::uint16_t LOCKOUT_TEXT = 37;
constexpr std::uint16_t ALT_F_TEXT = 473;

struct SysopKey {
  std::uint8_t scan;
  SysopKeyHandler handler;
};
void alt_f(int n) {
  run_alt_function_key(n);
}
// The key table holds handlers without arguments, so the key's number is carried as a template
// parameter, giving each function key its own handler.
template <int N>
void alt_f_key() {
  alt_f(N);
}
constexpr std::array<SysopKey, 21> SYSOP_KEYS{{
    {16, sysop_quit},            // Alt-Q
    {24, sysop_paging_options},  // Alt-O
    {31, sysop_security},        // Alt-S
    {34, sysop_line_noise},      // Alt-G
    {35, sysop_hang_up},         // Alt-H
    {36, sysop_shell},           // Alt-J
    {38, sysop_lockout},         // Alt-L
    {46, sysop_chat},            // Alt-C
    {49, sysop_toggle_next},     // Alt-N
    {72, sysop_give_minute},     // cursor up
    {80, sysop_take_minute},     // cursor down
    {104, alt_f_key<1>},         // Alt-F1
    {105, alt_f_key<2>},        {106, alt_f_key<3>}, {107, alt_f_key<4>},
    {108, alt_f_key<5>},        {109, alt_f_key<6>}, {110, alt_f_key<7>},
    {111, alt_f_key<8>},        {112, alt_f_key<9>}, {113, alt_f_key<10>},  // Alt-F10
}};

// Line noise characters that would do more than look like noise on the caller's side.
constexpr std::array<std::uint8_t, 11> NOT_NOISE{1, 6, 11, 12, 17, 19, 22, 23, 25, 26, 96};

std::minstd_rand noise_random;

char local_key_upper() {
  return upcase_char(crt_read_key());
}

// Adding 10 asks for a forced draw; the plain number of the current page would return without
// repairing rows a dialog has overwritten.
void redraw_page() {
  status_bar_show(static_cast<std::uint8_t>(exitinfo.status_page + 10));
}

void write_dialog(int row, const std::string& text) {
  std::uint8_t saved = crt_text_attr();
  crt_set_text_attr(status_attr());
  screen_write_at(0, row, pad_right(cut(text, BAR_WIDTH), BAR_WIDTH));
  crt_set_text_attr(saved);
}
}  // namespace

void install_sysop_keys() {
  // Emptied first, so a scan code without an entry in SYSOP_KEYS holds nullptr.
  state.sysop_key_table.fill(nullptr);
  for (const SysopKey& k : SYSOP_KEYS) state.sysop_key_table[k.scan] = k.handler;
  noise_random.seed(1);
}

void sysop_quit() {
  door_halt();
}

void sysop_paging_options() {
  if (state.status_bar_frozen) return;
  crt_no_sound();
  write_dialog(DIALOG_ROW, "Paging options: Paging Hours/Off/oN. (H/O/N)");
  write_dialog(DIALOG_LOWER_ROW, "");
  constexpr std::string_view CHOICES = "HON";
  while (true) {
    char k = local_key_upper();
    if (k == ESC) break;
    if (std::size_t at = CHOICES.find(k); at != std::string_view::npos && k != 0) {
      // The position gives the mode: H is 1, O is 2, N is 3.
      set_paging_mode(static_cast<std::uint8_t>(at + 1));
      break;
    }
    // An extended key arrives as 0 and then its scan code. The second byte must be thrown away:
    // cursor up has scan code 72, which is also the letter H and would choose a mode.
    if (k == 0) crt_read_key();
  }
  redraw_page();
}

void sysop_security() {
  if (state.status_bar_frozen) return;
  std::uint8_t saved = crt_text_attr();
  write_dialog(DIALOG_LOWER_ROW, "");
  std::uint32_t value = exitinfo.security;
  bool typed = false;
  while (true) {
    write_dialog(DIALOG_ROW,
                 "Enter new security: " + num_to_str(static_cast<std::int32_t>(value)) + "_");
    char k = crt_read_key();
    if (k == 0) {
      crt_read_key();
      continue;
    }
    // Until a digit is typed the present level stands: with 120 shown, backspace gives 12, while 5
    // starts afresh with 5. Enter applies what is shown, Esc leaves the level alone.
    bool digit = k >= '0' && k <= '9';
    if (k != '\b' && k != '\r' && k != ESC && !digit) continue;
    // The first key taken (other than backspace and Enter) replaces the number shown.
    if (!typed && k != '\b' && k != '\r') {
      value = 0;
      typed = true;
    }
    if (k == '\b') {
      value /= 10;
    } else if (digit) {
      std::uint32_t next = value * 10 + static_cast<std::uint32_t>(k - '0');
      // A digit that would pass 65535 is ignored: after 6553, a 6 would make 65536, so 6553 stays.
      // The sum is formed in 32 bits, so it cannot wrap before the test.
      if (next <= 0xFFFF) value = next;
    } else if (k == '\r') {
      apply_security(static_cast<std::uint16_t>(value));
      break;
    } else {
      break;
    }
  }
  redraw_page();
  crt_set_text_attr(saved);
}

void sysop_line_noise() {
  int sent = 0;
  while (sent < NOISE_LENGTH) {
    std::uniform_int_distribution<int> draw(0, 254);
    int c = draw(noise_random);
    // Drawing again, up to twice, when the value is above 32 favours control characters: their
    // share rises from about 13 to 34 in 100 before the exclusions.
    if (c > 32) c = draw(noise_random);
    if (c > 32) c = draw(noise_random);
    bool skip = false;
    for (std::uint8_t n : NOT_NOISE) skip = skip || c == n;
    // A rejected character is not counted, so the loop still sends exactly NOISE_LENGTH
    // characters.
    if (skip) continue;
    write_stdout(std::string(1, static_cast<char>(c)));
    ++sent;
  }
}

void sysop_hang_up() {
  // Ended here rather than by the carrier loss that follows, which would be logged as the
  // caller's doing (and a link that keeps its carrier would never end). The caller gets what
  // was sent before the line drops.
  log_write("Sysop hung up on the caller.");
  if (!state.local_mode) door_hang_up();
  door_halt();
}

void sysop_toggle_next() {
  exitinfo.sysop_next = !exitinfo.sysop_next;
  // Forced, so that "[SN]" appears or goes even when page 1 is already up.
  if (!state.status_bar_frozen) status_bar_show(11);
}

void sysop_give_minute() {
  door_adjust_time(1);
  if (!state.status_bar_frozen) status_bar_show(1);
}

void sysop_take_minute() {
  door_end_minute_now();
  if (!state.status_bar_frozen) status_bar_show(1);
  door_check();
}

void sysop_lockout() {
  exitinfo.security = 0;
  // Output still waiting is dropped before the lockout text is sent; the drain further down then
  // lets that text go out before the line is hung up.
  if (!state.local_mode) fossil_purge_output();
  door_set_hotkeys("");
  write_stdout("`a255:`a7:");
  door_clear_screen();
  // A LockOut file takes precedence; the language text is sent only when none is found.
  if (show_text_file("LockOut", "", false) == NOT_FOUND) {
    write_stdout(lang_text(LOCKOUT_TEXT));
    write_stdout("\r\n");
  }
  log_write("User disconnected after lockout message.");
  fossil_drain_output();
  // The remaining minutes are taken away, limited to 32767 so that the negated value fits 16 bits:
  // 40000 minutes would be passed as -32767.
  door_adjust_time(
      static_cast<std::int16_t>(-std::min<std::int32_t>(exitinfo.minutes_left, 32767)));
  door_hang_up();
  door_halt();
}

void run_alt_function_key(int n) {
  if (n < 1 || n > 10) return;
  // Trimmed before the first character is examined, so leading blanks cannot hide a marker. An
  // empty entry or one starting with "?" does nothing; "#NEWS" shows the text file NEWS and runs
  // no command.
  std::string cmd = trim(config.alt_f_commands[static_cast<std::size_t>(n - 1)]);
  if (cmd.empty() || cmd[0] == '?') return;
  if (cmd[0] == '#') {
    show_text_file(cmd.substr(1), "sS", false);
    return;
  }
  door_clear_screen();
  write_stdout(lang_text(ALT_F_TEXT));
  write_stdout("\r\n");
  door_shell(cmd);
}

}  // namespace door
