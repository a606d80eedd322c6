// The door library's state: the one DoorState, the DoorConfig a program fills, this node's
// UserOn.BBS entry and the drop-file record. Every operation of the library reads these;
// door_state_reset puts all of them back to their start values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/exitinfo.h"
#include "platform/runtime/runtime.h"

namespace door {

constexpr std::size_t USERON_SIZE = 214;
constexpr std::uint16_t NO_PORT = 255;
constexpr std::size_t SYSOP_KEY_COUNT = 151;
constexpr std::size_t DROP_KIND_COUNT = 20;
constexpr std::uint8_t STATUS_OFF = 10;  // the status-bar page that shows no bar

// One entry of UserOn.BBS, kept whole so that the bytes the library does not use go back as
// they are in memory.
struct UserOnRecord {
  std::string name;         // 35
  std::string handle;       // 35
  std::string location;     // 25
  std::uint8_t status = 0;  // 255 while a sysop shell runs
  std::string status_text;  // 10
  std::array<std::uint8_t, USERON_SIZE> image{};
};
std::array<std::uint8_t, USERON_SIZE> useron_encode(const UserOnRecord& r);

using DropWriter = void (*)();
struct DropKind {
  DropWriter writer = nullptr;
  std::string name;  // at most 16 characters
};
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
  std::uint16_t port = NO_PORT;
  std::uint8_t comm_port = 0;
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
  std::int16_t drop_kind = 0;
  std::array<DropKind, DROP_KIND_COUNT> drop_kinds{};
  ByteHook output_hook = nullptr;
  SwapExecHook swap_exec_hook = nullptr;
  MinuteHook minute_hook = nullptr;
  InactivityHook inactivity_hook = nullptr;
  std::string shell_out_text, shell_back_text;
  std::string connect_suffix;
  std::string status_caption;
  std::uint32_t useron_index = 0;
  UserOnRecord useron;
  OutputChannel saved_output = nullptr;
  InputChannel saved_input = nullptr;
  ExitProc previous_exit_handler = nullptr;
  std::string text_dir, text_dir_2;
  bool display_busy = false;
  std::string log_file;
  std::array<std::string, 7> paging_start, paging_end;  // Sunday first

  // Comm port layer.
  bool send_break = false;

  // Time, inactivity and carrier watch (BIOS ticks).
  std::int32_t last_tick = 0;
  std::uint16_t minute_ticks = 0;
  std::uint16_t idle_ticks = 0;
  std::uint16_t idle_asked = 0;
  // The same count without the 16-bit wrap, which would bring the hook's minutes back to 0
  // after 59: the hook is asked from these.
  std::uint32_t idle_ticks_long = 0;
  std::uint32_t idle_asked_long = 0;
  std::uint16_t shown_minutes = 0;
  bool shown_chat = false;
  std::int32_t clock_tick = 0;

  // Terminal output.
  std::uint8_t last_sent_attr = 0;
  bool clear_always = true;

  // Key input.
  std::string local_keys, remote_keys;
  bool remote_second_half = false;
  bool last_key_local = false;
  std::string hot_keys, pause_keys;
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
