// The launcher: options, machine, front-end, audio, scripts, the program's run and its end;
// see launcher.h.
#include "host/launcher.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "host/blaster_choice.h"
#include "host/close_signals.h"
#include "host/front_end.h"
#include "host/options.h"
#include "host/program_files.h"
#include "host/stdout_transcript.h"
#include "host/timed_dumps.h"
#ifdef __EMSCRIPTEN__
#include "host/browser_audio_sink.h"
#else
#include "host/fossil_option.h"
#include "host/png_writer.h"
#include "host/screen_dumps.h"
#include "host/sdl_audio_sink.h"
#endif
#include "host/vga_render.h"
#include "host/wav_sink.h"
#include "platform/chips/vga.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/runtime/runtime.h"

namespace {

constexpr int EXIT_BAD_OPTION = 2;
constexpr int EXIT_STALLED = 3;
constexpr int EXIT_HOST_FAILURE = 1;

// The program's DOS name: its own name cut to eight letters, as a DOS file it would be.
std::string dos_program_name(std::string_view name) {
  std::string dos;
  for (char ch : name) {
    if (dos.size() == 8) break;
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-')
      dos.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  }
  return (dos.empty() ? std::string("PROGRAM") : dos) + ".EXE";
}

std::string host_executable(const ProgramInfo& program) {
#ifdef __EMSCRIPTEN__
  // The page's build puts a stand-in for the program's own file here (web/CMakeLists.txt):
  // its code is the page's .wasm, which the program cannot open.
  return "/program/" + std::string(program.name);
#else
  (void)program;
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
#endif
}

MachineConfig machine_config(const LaunchOptions& o, const ProgramInfo& program) {
  MachineConfig c;
  c.clock = o.clock;
  c.heap_kib = o.heap_kib;
  c.ems_kib = o.ems_kib;
  c.dos_dir = o.dir;
  c.mouse = o.mouse_driver;
  c.command_line = o.command_line;
  c.environment.emplace_back("BLASTER",
                             choose_blaster(program.name, std::getenv("BLASTER"), o.blaster).line);
  // The command interpreter a shell-out runs: the host's own shell.
  const char* shell = std::getenv("SHELL");
  c.environment.emplace_back("COMSPEC", shell != nullptr && *shell != 0 ? shell : "/bin/sh");
  c.dos_date_time = o.date_time;
  c.desqview = o.desqview;
  c.program_name = dos_program_name(program.name);
  c.program_host_path = host_executable(program);
  return c;
}

// The card --sb chose, jumpered as --blaster says; none when it chose none.
std::optional<SbCard> sound_card(const LaunchOptions& o) {
  if (o.sb == nullptr) return std::nullopt;
  return SbCard{o.sb->version, o.card.port, o.card.irq, o.card.dma8, o.card.dma16};
}

// Picks the front-end; `note` explains a fall-back the person did not ask for.
std::unique_ptr<FrontEnd> open_front_end(Pc& pc, const LaunchOptions& o, const ProgramInfo& program,
                                         std::string& error) {
  WindowSettings w = o.window;
  w.title = program.name;
#ifdef __EMSCRIPTEN__
  // In the browser the page's canvas is the one screen there is.
  if (o.display == DisplayKind::none) return make_none_front_end(pc);
  return make_browser_front_end(pc, w, error);
#else
  // A caller on standard input and output leaves the terminal to the caller.
  bool terminal_free = o.fossil.kind != FossilSpec::Kind::stdio;
  if (o.display == DisplayKind::terminal && !terminal_free) {
    error = "the terminal is the caller's line (--fossil=stdio)";
    return nullptr;
  }
  switch (o.display) {
    case DisplayKind::window:
      return make_window_front_end(pc, w, error);
    case DisplayKind::terminal:
      return make_terminal_front_end(pc, o.terminal_colours, error);
    case DisplayKind::none:
      return make_none_front_end(pc);
    case DisplayKind::automatic:
      break;
  }
  if (window_available()) {
    if (auto f = make_window_front_end(pc, w, error)) return f;
  }
  if (terminal_free && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    if (auto f = make_terminal_front_end(pc, o.terminal_colours, error)) return f;
  }
  std::cerr << program.name
            << ": no display and no terminal here, running without a screen "
               "(--display=none)\n";
  error.clear();
  return make_none_front_end(pc);
#endif
}

std::unique_ptr<AudioSink> open_audio(const LaunchOptions& o, const ProgramInfo& program,
                                      std::string& error) {
  switch (o.audio) {
    case AudioKind::none:
      return nullptr;
    case AudioKind::wav:
      return WavSink::create(o.wav_path, error);
    case AudioKind::device:
      break;
  }
  // Simulated time runs far faster than the device plays; only on request.
  if (o.clock == ClockKind::sim && !o.audio_given) return nullptr;
  // Only a program with sound needs the device, and a card that can be heard.
  if ((program.uses & USES_SOUND) == 0 || o.sb == nullptr) return nullptr;
  std::string why;
#ifdef __EMSCRIPTEN__
  if (auto sink = BrowserAudioSink::open(why)) return sink;
#else
  if (auto sink = SdlAudioSink::open(why)) return sink;
#endif
  std::cerr << program.name << ": no audio device (" << why << "), playing without sound\n";
  return nullptr;
}

// The dump files; `when` names a dump taken at that moment rather than at exit.
void write_dumps(Pc& pc, const LaunchOptions& o, const ProgramInfo& program,
                 std::optional<VirtualTime> when = std::nullopt) {
#ifdef __EMSCRIPTEN__
  // The page takes its pictures from the canvas (FrontEnd::capture); no files here.
  (void)pc;
  (void)o;
  (void)program;
  (void)when;
#else
  auto name = [&](const std::string& file) {
    return when && !file.empty() ? dump_name_at(file, *when) : file;
  };
  write_screen_dumps(pc, program.name, name(o.dump_screen), name(o.dump_cells));
#endif
}

int run(const ProgramInfo& program, const std::vector<std::string>& args,
        const LaunchHooks& hooks) {
  auto parsed = parse_options(args);
  if (auto* e = std::get_if<std::string>(&parsed)) {
    std::cerr << program.name << ": " << *e << "\n";
    return EXIT_BAD_OPTION;
  }
  LaunchOptions& o = std::get<LaunchOptions>(parsed);
  if (!o.dir_given)
    o.dir = default_dos_dir(program.release_files, o.dir, executable_dir()).string();
  if (o.help) {
    std::cout << usage_text(program);
    return 0;
  }

  std::string error;
  std::unique_ptr<AudioSink> audio = open_audio(o, program, error);
  if (!error.empty()) {
    std::cerr << program.name << ": --audio: " << error << "\n";
    return EXIT_HOST_FAILURE;
  }

  MachineConfig config = machine_config(o, program);
  if (program.uses & USES_SOUND) {
    if (auto note = choose_blaster(program.name, std::getenv("BLASTER"), o.blaster).note)
      std::cerr << *note << "\n";
  }
#ifndef __EMSCRIPTEN__  // a page has no sockets: a door there runs in local mode only
  // A listening link waits here for its caller, before the PC is switched on.
  std::unique_ptr<SerialLink> link = open_fossil_link(o.fossil, error);
  if (!error.empty()) {
    std::cerr << program.name << ": --fossil: " << error << "\n";
    return EXIT_HOST_FAILURE;
  }
  config.serial_link = link.get();
  // Without --fossil a door may still name its caller's socket (DOOR32.SYS) once it runs;
  // nothing is opened unless it does.
  InheritedSockets inherited_sockets;
  if (!o.fossil_given) config.inherited_links = &inherited_sockets;
#endif
  Pc pc(config, sound_card(o));
  Machine& m = pc.machine;
  MachineScope scope(m);
  std::unique_ptr<FrontEnd> front_end = open_front_end(pc, o, program, error);
  if (front_end == nullptr) {
    std::cerr << program.name << ": --display: " << error << "\n";
    return EXIT_HOST_FAILURE;
  }
  ProgramHint hint{program.name, {}};
  // A program with sound says so only where its card is heard (not with --audio=none).
  const bool heard = audio != nullptr && (program.uses & USES_SOUND) != 0;
  if (program.keys_hint)
    hint.keys = [&pc, &program, heard] {
      return program.keys_hint(pc) + (heard ? ", with sound" : "");
    };
  front_end->set_hint(hint);
  // Signals become a close request only where frames run to notice them; otherwise (no
  // screen, simulated time) they keep their default effect.
  std::optional<CloseSignals> signals;
  if (front_end->scheduled()) signals.emplace();
  m.set_audio_sink(audio.get());
  // A program a DOS shell-out runs is the person's: in the window on a pseudo-terminal shown
  // on the local screen; else on the person's terminal, which the terminal front-end hands
  // over and takes back. Standard streams that are the caller's line are kept away from it.
  ChildStdio child_stdio =
      o.fossil.kind == FossilSpec::Kind::stdio ? ChildStdio::detached : ChildStdio::inherit;
  pc.dos.set_program_runner([&front_end, child_stdio](const std::vector<std::string>& argv,
                                                      const std::filesystem::path& dir) {
    if (auto shown = front_end->run_program(argv, dir)) return *shown;
    front_end->hand_over_terminal();
    HostProgramResult result = run_host_program(argv, dir, child_stdio);
    front_end->take_back_terminal();
    return result;
  });
  ScriptPlayer player(pc, o.script);
  std::optional<TimedDumps> timed_dumps;
  if (!o.dump_times.empty())
    timed_dumps.emplace(m, o.dump_times, [&](VirtualTime when) {
      front_end->capture(when);
      write_dumps(pc, o, program, when);
    });
  if (hooks.on_start) hooks.on_start(pc);

  int code = 0, run_error = 0;
  bool stalled = false;
  try {
    try {
      for (auto init : program.unit_inits) init();
      program.main();
      halt(0);
    } catch (const ProgramExit& e) {
      code = e.code;
      run_error = ending_run_error();
    }
  } catch (const MachineStalled& s) {
    std::cerr << program.name << ": stopped: " << s.what << "\n";
    code = EXIT_STALLED;
    stalled = true;
  }
  m.set_audio_sink(nullptr);

  write_dumps(pc, o, program);
  if (!front_end->shows_stdout()) {
    // Standard output may be the caller's line; the person then reads it on standard error.
    std::ostream& out = o.fossil.kind == FossilSpec::Kind::stdio ? std::cerr : std::cout;
    out << stdout_transcript_for_terminal(m.stdout_transcript()) << std::flush;
  }
  if (std::string line = run_error_line(program.name, run_error, program.release_files, o.dir);
      !line.empty())
    std::cerr << line << "\n";
  if (const auto& unusable = ending_unusable_file())
    std::cerr << unusable_file_line(program.name, *unusable, o.dir) << "\n";
  if (hooks.on_exit) hooks.on_exit(pc, code);
  // A program that ended by itself leaves its last screen up until a key or a click; a door
  // that served a caller hands the node back to its host at once, as with --exit-at-end.
  const bool door_call = pc.fossil != nullptr && pc.fossil->served_a_caller();
  front_end->finish(!o.exit_at_end && !door_call && !m.close_requested() && !stalled);
  front_end.reset();
  if (auto* wav = dynamic_cast<WavSink*>(audio.get())) {
    // A program that ended well has still failed its user when its sound file is lost.
    if (auto e = wav->close()) {
      std::cerr << program.name << ": --audio: " << *e << "\n";
      if (code == 0) code = EXIT_HOST_FAILURE;
    }
  }
  return code;
}

}  // namespace

int launcher_main(int argc, char** argv, const ProgramInfo& program, const LaunchHooks& hooks) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const int code = run(program, args, hooks);
#ifdef __EMSCRIPTEN__
  browser_program_ended(code);
#endif
  return code;
}

int launch(const ProgramInfo& program, const std::vector<std::string>& options,
           const LaunchHooks& hooks) {
  return run(program, options, hooks);
}
