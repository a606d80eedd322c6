// Window geometry; see window_layout.h.
#include "host/window_layout.h"

#include <algorithm>

namespace {
// The largest size of `shape`'s proportions inside `room`.
PixelSize fitted(PixelSize shape, PixelSize room) {
  if (shape.w <= 0 || shape.h <= 0 || room.w <= 0 || room.h <= 0) return {0, 0};
  // Compare room.w / shape.w with room.h / shape.h without rounding.
  if (static_cast<long long>(room.w) * shape.h <= static_cast<long long>(room.h) * shape.w)
    return {room.w, static_cast<int>(static_cast<long long>(room.w) * shape.h / shape.w)};
  return {static_cast<int>(static_cast<long long>(room.h) * shape.w / shape.h), room.h};
}
// The room the window's own pixels have inside the usable area, its frame taken off.
PixelSize room_for(PixelSize usable, WindowBorders borders) {
  return {usable.w - borders.left - borders.right, usable.h - borders.top - borders.bottom};
}
// Below two a whole factor gains nothing over a smooth fit: one factor of the CRT's shape
// is itself a stretched picture, and it leaves the rest of a larger room empty.
constexpr int LEAST_WHOLE_FACTOR = 2;
}  // namespace

PixelSize default_window_size(PixelSize shape, PixelSize usable, WindowBorders borders, int scale,
                              bool smooth) {
  if (scale > 0) return {shape.w * scale, shape.h * scale};
  PixelSize room = room_for(usable, borders);
  int k = std::min(room.w / shape.w, room.h / shape.h);
  if (k >= LEAST_WHOLE_FACTOR && !smooth) return {shape.w * k, shape.h * k};
  PixelSize f = fitted(shape, room);
  return f.w > 0 ? f : shape;  // nothing sensible known about the desktop: the shape itself
}

bool scale_fits(PixelSize shape, PixelSize usable, WindowBorders borders, int scale) {
  PixelSize room = room_for(usable, borders);
  return shape.w * scale <= room.w && shape.h * scale <= room.h;
}

PixelRect picture_destination(PixelSize out, PixelSize shape, bool smooth) {
  PixelSize size;
  int k = shape.w > 0 && shape.h > 0 ? std::min(out.w / shape.w, out.h / shape.h) : 0;
  if (smooth || k < LEAST_WHOLE_FACTOR)
    size = fitted(shape, out);
  else
    size = {shape.w * k, shape.h * k};
  return {(out.w - size.w) / 2, (out.h - size.h) / 2, size.w, size.h};
}
