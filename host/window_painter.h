// How the window's picture reaches its pixels: a painter shows the VGA renderer's index
// picture at a shape (the CRT's 4:3 or square pixels), letterboxed by whole factors or
// filtered, repainting only what changed. Two kinds: the CPU into the window's own
// framebuffer, or SDL's renderer scaling on a graphics processor.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "host/vga_render.h"
#include "host/window_layout.h"

class WindowPainter {
 public:
  virtual ~WindowPainter() = default;
  // Shows the picture at `shape`; `whole` repaints everything (the window changed), else
  // only what `change` says.
  virtual void show(const VgaRenderer& picture, const PictureChange& change, PixelSize shape,
                    bool smooth, bool whole) = 0;
  // Where the picture is, in the window's pixels, and the window's size in pixels.
  PixelRect destination() const { return destination_; }
  PixelSize output() const { return output_; }

 protected:
  PixelRect destination_;
  PixelSize output_;
};

// Each returns null with a reason in `error` when it cannot draw in the window.
std::unique_ptr<WindowPainter> make_framebuffer_painter(SDL_Window* window, std::string& error);
std::unique_ptr<WindowPainter> make_gpu_painter(SDL_Window* window, std::string& error);

// Whether a destination shows the shape by one whole factor in both directions.
inline bool whole_factor(const PixelRect& d, PixelSize shape) {
  return d.w % shape.w == 0 && d.h % shape.h == 0 && d.w / shape.w == d.h / shape.h;
}
