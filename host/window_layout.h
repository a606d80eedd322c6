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
// whole factor whose window, frame included, fits the desktop's usable area, where that is
// two or more; else, and always with `smooth`, the largest size of the same shape that fits
// (the picture is then scaled smoothly). `scale` > 0 asks for that factor instead.
PixelSize default_window_size(PixelSize shape, PixelSize usable, WindowBorders borders,
                              int scale = 0, bool smooth = false);
// Whether the shape times `scale`, frame included, fits the usable area.
bool scale_fits(PixelSize shape, PixelSize usable, WindowBorders borders, int scale);

// Where the picture of `shape` goes in an output of `out` pixels, centred and letterboxed:
// the largest whole factor where that is two or more, else, and always with `smooth`, the
// largest size of that shape at any factor.
PixelRect picture_destination(PixelSize out, PixelSize shape, bool smooth);
