// Window geometry: how big the window opens on a desktop and where the picture goes in it.
// Pure arithmetic, so every case can be checked without a display.
#pragma once

struct PixelSize {
  int w = 0, h = 0;
  bool operator==(const PixelSize&) const = default;
};
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};
// The window manager's frame around the window's own pixels.
struct WindowBorders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The window's client size at start: the shape (720x540 for the CRT's 4:3) times the largest
// whole factor whose window, frame included, fits the desktop's usable area; `scale` > 0
// asks for that factor. Where even one does not fit, the largest size of the same shape that
// does (the picture is then scaled down smoothly).
PixelSize default_window_size(PixelSize shape, PixelSize usable, WindowBorders borders,
                              int scale = 0);

// Where the picture of `shape` goes in an output of `out` pixels, centred and letterboxed:
// the largest whole factor, or with `smooth` the largest size of that shape at any factor.
// An output smaller than the shape always gets the smooth size.
PixelRect picture_destination(PixelSize out, PixelSize shape, bool smooth);
