// What a door program reads or sets: the one DoorState (the call, the paths, the program's
// hooks, texts and switches), the DoorConfig a program fills and the drop-file record of the
// caller. Each unit of the library keeps its own working state in the unit itself;
// door_state_reset puts these records back to their start values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/exitinfo.h"

namespace door {

constexpr std::size_t SYSOP_KEY_COUNT = 151;
constexpr std::uint8_t STATUS_OFF = 10;  // the status-bar page that shows no bar

using SysopKeyHandler = void (*)();
using ByteHook = void (*)(std::uint8_t byte);
using SwapExecHook = void (*)(const std::string& program, const std::string& parameters);
using MinuteHook = void (*)(std::uint16_t minutes_left);
using InactivityHook = bool (*)(std::uint16_t idle_minutes);

struct DoorState {
  bool door_active = false;
  bool local_mode = false;
  bool remote_off = false;
  bool carrier_forced = false;
  std::uint8_t comm_port = 0;  // counted from 1; 0 none
  std::uint8_t node = 1;
  bool ansi = false;
  bool avatar = false;
  std::string program_dir;      // with its trailing backslash
  std::string start_dir;        // 80
  std::string start_dir_slash;  // 80
  std::string exitinfo_path;
  std::string system_path;  // with its trailing backslash
  std::string node_dir;
  bool exitinfo_read = false;
  bool time_frozen = false;
  bool inactivity_on = false;
  bool sysop_keys_on = false;
  bool status_bar_frozen = false;
  bool shell_swap = false;
  ByteHook output_hook = nullptr;
  SwapExecHook swap_exec_hook = nullptr;
  MinuteHook minute_hook = nullptr;
  InactivityHook inactivity_hook = nullptr;
  std::string shell_out_text, shell_back_text;
  std::string connect_suffix;
  std::string status_caption;
  std::uint32_t useron_index = 0;  // this node's record in UserOn.BBS
  std::string text_dir, text_dir_2;
  std::string log_file;
  std::array<std::string, 7> paging_start, paging_end;  // Sunday first
  bool send_break = false;   // a purge of the caller's output also sends a break
  bool clear_always = true;  // a clear screen goes to every caller, not only those who want it
  // The sysop keys by extended scan code: the library's own, replaced or added to at will.
  std::array<SysopKeyHandler, SYSOP_KEY_COUNT> sysop_key_table{};
};

struct DoorConfig {
  std::uint8_t status_fg = 0, status_bg = 0;
  std::uint8_t chat_fg = 0, chat_bg = 0;
  bool node_messages_on = false;
  bool short_log = false;
  std::array<std::string, 10> alt_f_commands;  // 60 characters each
};

extern DoorState state;
extern DoorConfig config;
extern ExitInfoRecord exitinfo;

void door_state_reset();
std::uint8_t status_attr();  // status_bg * 16 + status_fg
std::uint8_t chat_attr();    // blinking

}  // namespace door
