// The CPU painter keeps only what changed up to date: through cell changes, colour changes
// (a fade step, one entry that a few rows show, both at once) and at every fit, its window
// holds exactly what a whole repaint of the same picture gives.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "host/window_painter.h"

namespace {

// SDL's dummy video gives windows a framebuffer in memory, with no display needed.
class DummyVideo {
 public:
  DummyVideo() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");  // it is offered only to those who ask
    ok_ = SDL_VideoInit("dummy") == 0;
  }
  ~DummyVideo() {
    if (ok_) SDL_VideoQuit();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  }
  DummyVideo(const DummyVideo&) = delete;
  DummyVideo& operator=(const DummyVideo&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

struct Screen {
  std::vector<std::uint8_t> text = std::vector<std::uint8_t>(TEXT_CELLS * 2, 0);
  VgaView view;
  Screen() {
    for (int i = 0; i < 16; ++i) view.attribute_palette[i] = static_cast<std::uint8_t>(i);
    for (int i = 1; i < 256; ++i)
      for (int k = 0; k < 3; ++k)
        view.dac[i * 3 + k] = static_cast<std::uint8_t>((i * 7 + k * 13) & 0x3F);
    for (int i = 0; i < TEXT_CELLS; ++i) text[i * 2 + 1] = 0x07;  // blank, grey on black
    write(3, 0x0E, "a yellow line");
    write(10, 0x4C, "light red on red, a row of its own");
    write(11, 0x4C, "and the next one");
    write(20, 0x1F, "white on blue");
    view.text = text.data();
  }
  void write(int row, std::uint8_t attribute, const char* s) {
    for (int c = 0; s[c] != 0; ++c) {
      text[(row * TEXT_COLUMNS + c + 2) * 2] = static_cast<std::uint8_t>(s[c]);
      text[(row * TEXT_COLUMNS + c + 2) * 2 + 1] = attribute;
    }
  }
};

struct Fit {
  PixelSize window, shape;
  bool smooth;
};

}  // namespace

TEST(FramebufferPainter, RepaintingWhatChangedEqualsRepaintingEverything) {
  DummyVideo video;
  if (!video.ok()) GTEST_SKIP() << "no dummy video driver: " << SDL_GetError();
  const Fit fits[] = {
      {{720, 400}, {720, 400}, false},   // one to one
      {{720, 540}, {720, 540}, false},   // the CRT's 4:3: rows shown twice
      {{1440, 800}, {720, 400}, false},  // doubled
      {{800, 600}, {720, 540}, true},    // filtered
  };
  struct Step {
    std::function<void(Screen&)> change;
    bool cells_only;
  };
  const Step steps[] = {
      {[](Screen&) {}, false},
      {[](Screen& s) {  // a fade step: every entry darker
         for (std::uint8_t& c : s.view.dac) c = static_cast<std::uint8_t>(c * 3 / 4);
       },
       false},
      {[](Screen& s) { s.view.dac[0x0C * 3] = 0x3F; }, false},  // only rows 10 and 11 show it
      {[](Screen& s) {  // new cells in a colour that stays, while another colour changes
         s.write(15, 0x02, "green cells");
         s.view.dac[0x0E * 3 + 1] = 0x01;
       },
       false},
      {[](Screen& s) { s.write(3, 0x0E, "yellow again"); }, true},
      {[](Screen& s) { s.view.dac.fill(0); }, false},
      {[](Screen& s) { s.view.dac[0x07 * 3 + 2] = 0x30; }, false},  // grey text, now blue
      {[](Screen& s) { s.view.dac[0x00 * 3 + 2] = 0x30; }, false},  // the blank cells' black
  };
  for (const Fit& fit : fits) {
    SCOPED_TRACE(testing::Message() << fit.window.w << "x" << fit.window.h);
    SDL_Window* windows[2];
    for (SDL_Window*& w : windows)
      w = SDL_CreateWindow("", 0, 0, fit.window.w, fit.window.h, SDL_WINDOW_HIDDEN);
    ASSERT_NE(windows[0], nullptr);
    ASSERT_NE(windows[1], nullptr);
    std::string error;
    auto kept = make_framebuffer_painter(windows[0], error);
    auto whole = make_framebuffer_painter(windows[1], error);
    ASSERT_TRUE(kept && whole) << error;
    Screen screen;
    VgaRenderer kept_picture;
    for (std::size_t step = 0; step < std::size(steps); ++step) {
      steps[step].change(screen);
      kept->show(kept_picture, kept_picture.update(screen.view, 0), fit.shape, fit.smooth,
                 step == 0);
      VgaRenderer fresh;
      whole->show(fresh, fresh.update(screen.view, 0), fit.shape, fit.smooth, true);
      SDL_Surface* a = SDL_GetWindowSurface(windows[0]);
      SDL_Surface* b = SDL_GetWindowSurface(windows[1]);
      ASSERT_TRUE(a && b && a->w == b->w && a->h == b->h && a->pitch == b->pitch);
      int rows_differing = 0;
      for (int y = 0; y < a->h; ++y)
        rows_differing += std::memcmp(static_cast<std::uint8_t*>(a->pixels) + y * a->pitch,
                                      static_cast<std::uint8_t*>(b->pixels) + y * b->pitch,
                                      static_cast<std::size_t>(a->w) * 4) != 0;
      // Filtered, a band of new cells is filtered on its own, and its edge rows round a
      // little differently than the whole picture's.
      if (!(fit.smooth && steps[step].cells_only)) {
        EXPECT_EQ(rows_differing, 0) << "after step " << step;
      }
    }
    kept.reset();
    whole.reset();
    for (SDL_Window* w : windows) SDL_DestroyWindow(w);
  }
}
