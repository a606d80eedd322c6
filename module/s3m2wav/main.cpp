// s3m2wav: renders an S3M module to a WAV file through the intro's own loader, player and
// mixer, for listening and for checks.
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "module/s3m2wav/output_rate.h"
#include "module/s3m2wav/render.h"

namespace {
constexpr int EXIT_BAD_INPUT = 1;  // the module cannot be rendered, or the WAV not written
constexpr int EXIT_USAGE = 2;
// The text repeats values that live elsewhere: the rate range is passed to parse_output_rate in
// main, the default rate sits in RenderOptions, and the exit codes are the two constants above.
// Change them together.
constexpr std::string_view USAGE =
    "usage: s3m2wav [options] IN.s3m OUT.wav\n"
    "Renders a Scream Tracker 3 module through the intro's player and software mixer.\n"
    "Stops where the song first wraps back to its restart position.\n"
    "Adlib (FM) instruments load but stay silent; sampled instruments play.\n"
    "\n"
    "  --rate=HZ      output rate, 4000..48000 (default 44100)\n"
    "  --mono         one channel instead of stereo\n"
    "  --8bit         8-bit samples instead of 16-bit\n"
    "  --seconds=S    render S seconds, playing on through wraps\n"
    "  --help         this text\n"
    "\n"
    "The WAV file replaces OUT.wav only once it is whole; OUT.wav may not be IN.s3m.\n"
    "\n"
    "Exit code: 0 when the WAV file is written, 1 when the module cannot be read or\n"
    "rendered or the WAV file cannot be written (one line on stderr says why), 2 for\n"
    "bad arguments.\n";

// The count of characters std::stod consumed must equal the text's length, so "12s" (2 of 3) is
// refused rather than read as 12. Text with no number, or one too large for a double, makes stod
// throw, which also ends in false; value then keeps what it held.
bool parse_number(std::string_view text, double& value) {
  try {
    std::size_t used = 0;
    value = std::stod(std::string(text), &used);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "s3m2wav: %s\n%s", message.c_str(), std::string(USAGE).c_str());
  return EXIT_USAGE;
}

// The same file under another name, a hard link or a symbolic link is still the same file.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  // Inode numbers repeat across file systems, so the device has to match too. An output that does
  // not exist yet makes the second stat fail, which counts as a different file and lets the render
  // go on.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The value of "--name=value" or "--name value".
bool option_value(std::string_view arg, std::string_view name, int& i, int argc, char** argv,
                  std::string_view& value) {
  // A prefix match is not enough: after "--rate" must come '=' or the end of the argument, so
  // "--rates=8000" falls through to main's unknown-option error.
  if (arg.substr(0, name.size()) != name) return false;
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  // Taking the value from the next argument advances main's loop index, so that argument is not
  // parsed again as a file name. With nothing following, the result is false and main reports the
  // option as unknown.
  if (arg.size() == name.size() && i + 1 < argc) {
    value = argv[++i];
    return true;
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  RenderOptions options;
  bool mono = false, eight_bit = false;
  std::string in, out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    double number = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(std::string(USAGE).c_str(), stdout);
      return 0;
    } else if (arg == "--mono") {
      mono = true;
    } else if (arg == "--8bit") {
      eight_bit = true;
    } else if (option_value(arg, "--rate", i, argc, argv, value)) {
      auto rate = parse_output_rate(value, 4000, 48000);
      if (!rate) return usage_error("--rate wants a whole number of Hz from 4000 to 48000");
      options.rate = *rate;
    } else if (option_value(arg, "--seconds", i, argc, argv, value)) {
      // The one-day cap also keeps render_s3m's 32-bit frame count in range: 86400 s at 48000 Hz
      // is 4,147,200,000 frames, just below 2^32.
      if (!parse_number(value, number) || number <= 0 || number > 24 * 3600) {
        return usage_error("--seconds wants a positive time");
      }
      options.seconds = number;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error("unknown option " + std::string(arg));
    } else if (in.empty()) {
      in = arg;
    } else if (out.empty()) {
      out = arg;
    } else {
      return usage_error("too many arguments");
    }
  }
  if (in.empty() || out.empty()) return usage_error("needs IN.s3m and OUT.wav");
  // Checked before rendering, because the finished WAV replaces the output path and would destroy
  // the module.
  if (same_file(in, out)) {
    std::fprintf(stderr, "s3m2wav: %s: is the module %s itself; the WAV file needs another name\n",
                 out.c_str(), in.c_str());
    return EXIT_USAGE;
  }
  options.mode = static_cast<std::uint16_t>((mono ? sound::MODE_MONO : sound::MODE_STEREO) |
                                            (eight_bit ? sound::MODE_8BIT : sound::MODE_16BIT));
  const bool tty = ::isatty(2) != 0;
  if (tty) {
    // The carriage return redraws the same terminal line, and the order counts from 0 inside the
    // player, hence the + 1. Without a terminal on stderr no callback is set, which keeps these
    // redraws out of logs.
    options.progress = [](double seconds, std::uint16_t order, std::uint16_t orders) {
      std::fprintf(stderr, "\rs3m2wav: %7.1f s  order %3u of %u ", seconds, order + 1u, orders);
    };
  }

  const RenderResult r = render_s3m_to_wav(in, out, options);
  if (tty) std::fputs("\r\033[K", stderr);
  // The load failure has to be tested before written: a load that fails returns before the WAV
  // result is filled in, so written and write_error mean nothing there.
  if (r.failure) {
    std::fprintf(stderr, "s3m2wav: %s: %s\n", in.c_str(),
                 describe_load_failure(*r.failure).c_str());
    return EXIT_BAD_INPUT;
  }
  if (!r.written) {
    std::fprintf(stderr, "s3m2wav: %s: cannot be written: %s\n", out.c_str(),
                 std::strerror(r.write_error));
    return EXIT_BAD_INPUT;
  }
  std::fprintf(stderr, "s3m2wav: %s: \"%s\", %u channel%s, %.2f s%s\n", out.c_str(),
               r.song_name.c_str(), r.channels, r.channels == 1 ? "" : "s",
               static_cast<double>(r.frames) / r.rate, r.wrapped ? " (to the wrap)" : "");
  return 0;
}
