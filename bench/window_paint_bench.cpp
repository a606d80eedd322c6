// What one palette-fade step costs the window's CPU painter: the intro's title screen in an
// SDL window at the CRT shape (720x540 on a desktop that fits it), its colours stepped down
// and up again as the intro's fades step them, one picture update and one paint per step.
// Prints the host CPU time per step (the painting and the hand-over to the display, as the
// window's frame does them), the median of several rounds. Without a display it re-runs
// itself under xvfb-run.
//   window_paint_bench [ROUNDS]
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/vga_render.h"
#include "host/window_painter.h"
#include "intro/show.h"
#include "platform/chips/vga_palettes.h"
#include "xvfb_rerun.h"

namespace {

constexpr int DEFAULT_ROUNDS = 7;
constexpr int FADE_STEPS = 64;                 // one more than the largest 6-bit component
constexpr int WINDOW_W = 720, WINDOW_H = 540;  // the CRT shape at one whole factor
constexpr Uint32 FRAME_MS = 14;                // about 70 frames a second

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : DEFAULT_ROUNDS;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: window_paint_bench [ROUNDS]\n");
    return 2;
  }
  if (int failed = rerun_under_xvfb("window_paint_bench", argv[0], std::to_string(rounds));
      failed != 0)
    return failed;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "window_paint_bench: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("window_paint_bench", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, WINDOW_W, WINDOW_H, 0);
  std::string error;
  auto painter = window != nullptr ? make_framebuffer_painter(window, error) : nullptr;
  if (painter == nullptr) {
    std::fprintf(stderr, "window_paint_bench: %s\n",
                 window == nullptr ? SDL_GetError() : error.c_str());
    return 1;
  }

  const intro::show::TextImage title = intro::show::show_image(intro::show::ShowImage::title);
  std::vector<std::uint8_t> text(title.cells.begin(), title.cells.end());
  text.resize(TEXT_CELLS * 2);
  const DacPalette full = text_mode_palette();
  VgaView view;
  view.dac = full;
  view.attribute_palette = TEXT_ATTRIBUTE_PALETTE;
  view.text = text.data();
  VgaRenderer picture;
  const PixelSize shape{WINDOW_W, WINDOW_H};
  painter->show(picture, picture.update(view, 0), shape, false, true);

  double cpu = 0;
  // Out to black and back, one component step at a time, as a fade does at each retrace.
  auto step = [&](int level) {
    for (std::size_t i = 0; i < full.size(); ++i)
      view.dac[i] = static_cast<std::uint8_t>(std::max(0, full[i] - level));
    const double start = thread_cpu_seconds();
    painter->show(picture, picture.update(view, 0), shape, false, false);
    cpu += thread_cpu_seconds() - start;
    SDL_PumpEvents();
    // A step a frame, as the display's retraces pace the fades: the display takes the
    // picture in between, as it does while the intro runs.
    SDL_Delay(FRAME_MS);
  };
  std::vector<double> per_step;
  for (int round = 0; round < rounds; ++round) {
    cpu = 0;
    for (int level = 1; level < FADE_STEPS; ++level) step(level);
    for (int level = FADE_STEPS - 2; level >= 0; --level) step(level);
    per_step.push_back(cpu / (2 * (FADE_STEPS - 1)));
  }
  std::sort(per_step.begin(), per_step.end());
  const PixelRect d = painter->destination();
  std::printf(
      "one fade step of the title screen at %dx%d: %.1f us of CPU (median of %d rounds, "
      "%.1f-%.1f)\n",
      d.w, d.h, per_step[per_step.size() / 2] * 1e6, rounds, per_step.front() * 1e6,
      per_step.back() * 1e6);
  painter.reset();
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
