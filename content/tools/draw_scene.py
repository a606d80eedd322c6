#!/usr/bin/env python3
"""Paints a 256-colour picture from a scene description and writes it as a PCX file.

The scene is painted as light in full colour at SCALE times the picture's size (shapes are
therefore anti-aliased), glows are blurred light added on top, the water mirrors what was
painted above it with ripples; the result is averaged down to the picture's size and mapped
onto the scene's own palette with error diffusion, so gradients come out as fine dither
rather than bands. The palette is built from the ramps the scene names, each entry a 6-bit
VGA value (what the DAC will hold), stored in 8 bits as the VGA shows it.

Scene lines (coordinates in picture pixels, colours #rrggbb; a comment
line is one that starts with '# '):
  size W H                       picture size
  scale N                        painting resolution, in pixels per picture pixel
  ramp NAME COUNT #c0 #c1 ...    COUNT palette entries through the colour stops
  gradient X0,Y0 X1,Y1 #c ...    rectangle, colour stops from top to bottom
  radial CX,CY R #inner #outer   adds light falling off from a centre to radius R
  ridge #c BASE AMP SEED [DETAIL] a skyline: smooth noise around BASE, filled downwards
  polygon #c X,Y X,Y ...
  ellipse #c CX,CY RX,RY
  rect #c X0,Y0 X1,Y1
  line #c WIDTH X,Y X,Y ...
  wire #c WIDTH X0,Y0 X1,Y1 SAG  a hanging line
  wheel #c CX,CY R SPOKES WIDTH TURN  a water wheel: rims, spokes and paddles
  glow #c CX,CY RX,RY BLUR       adds blurred light
  stars SEED COUNT X0,Y0 X1,Y1 #dim #bright   single-pixel stars, a few with a cross
  glints #c SEED COUNT X0,Y0 X1,Y1 LENGTH [WIDTH]  short horizontal lights (moon path on
                                 water), WIDTH pixels thick (0.5 unless given)
  reeds #c SEED COUNT X0 X1 Y HEIGHT           thin stalks leaning a little
  water Y #tint MIX AMP WAVE     mirrors everything above Y below it, rippled and tinted

usage: draw_scene.py SCENE OUTPUT.pcx [PREVIEW.png]
"""

import math
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

import pcx


class SceneError(Exception):
    pass


def colour(text):
    if len(text) != 7 or text[0] != "#":
        raise SceneError("expected a colour #rrggbb, not " + text)
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def point(text):
    try:
        x, y = text.split(",")
        return float(x), float(y)
    except ValueError:
        raise SceneError("expected a point X,Y, not " + text) from None


def lerp(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def through_stops(stops, t):
    """The colour at t (0..1) on a line through evenly spaced stops."""
    if len(stops) == 1:
        return stops[0]
    pos = min(max(t, 0.0), 1.0) * (len(stops) - 1)
    i = min(int(pos), len(stops) - 2)
    return lerp(stops[i], stops[i + 1], pos - i)


def six_bit(c):
    """An 8-bit colour as the VGA shows the nearest 6-bit DAC value."""
    out = []
    for v in c:
        d = min(63, max(0, round(v / 255 * 63)))
        out.append((d << 2) | (d >> 4))
    return tuple(out)


def smooth_noise(seed, x, detail):
    """Sum of a few seeded sines: a hill line that never repeats within the picture."""
    rnd = random.Random(seed)
    total = 0.0
    for octave in range(detail):
        freq = (0.012 + rnd.random() * 0.01) * (2 ** octave)
        phase = rnd.random() * math.tau
        total += math.sin(x * freq + phase) / (2 ** octave)
    return total


class Painter:
    def __init__(self):
        self.width, self.height, self.scale = 320, 200, 4
        self.palette = []
        self.image = None

    def ensure_canvas(self):
        if self.image is None:
            self.image = Image.new("RGB", (self.width * self.scale, self.height * self.scale))
            self.draw = ImageDraw.Draw(self.image)

    def px(self, p):
        return (p[0] * self.scale, p[1] * self.scale)

    def add_light(self, layer):
        self.image = ImageChops.add(self.image, layer)
        self.draw = ImageDraw.Draw(self.image)

    # Each command takes its arguments as the scene line gives them.
    def cmd_size(self, w, h):
        if self.image is not None:
            raise SceneError("size comes before any drawing")
        self.width, self.height = int(w), int(h)

    def cmd_scale(self, n):
        if self.image is not None:
            raise SceneError("scale comes before any drawing")
        self.scale = int(n)

    def cmd_ramp(self, name, count, *stops):
        del name  # names the ramp for the reader
        cs = [colour(s) for s in stops]
        n = int(count)
        for i in range(n):
            self.palette.append(six_bit(through_stops(cs, i / max(1, n - 1))))

    def cmd_gradient(self, p0, p1, *stops):
        self.ensure_canvas()
        (x0, y0), (x1, y1) = self.px(point(p0)), self.px(point(p1))
        cs = [colour(s) for s in stops]
        for y in range(int(y0), int(y1)):
            c = through_stops(cs, (y - y0) / max(1, y1 - y0 - 1))
            self.draw.line([(x0, y), (x1 - 1, y)], fill=tuple(round(v) for v in c))

    def cmd_radial(self, centre, radius, inner, outer):
        self.ensure_canvas()
        cx, cy = self.px(point(centre))
        r = float(radius) * self.scale
        ci, co = colour(inner), colour(outer)
        layer = Image.new("RGB", self.image.size)
        d = ImageDraw.Draw(layer)
        steps = 48
        for k in range(steps, 0, -1):
            t = k / steps
            fall = (1 - t) ** 2  # the light falls off with the square of the way out
            c = tuple(round(v * fall) for v in lerp(ci, co, t))
            d.ellipse([cx - r * t, cy - r * t, cx + r * t, cy + r * t], fill=c)
        self.add_light(layer.filter(ImageFilter.GaussianBlur(r / steps * 2)))

    def cmd_ridge(self, fill, base, amp, seed, detail="4"):
        self.ensure_canvas()
        s = self.scale
        pts = [(0, self.height * s)]
        for xs in range(0, self.width * s + 1, 2):
            x = xs / s
            y = float(base) + float(amp) * smooth_noise(int(seed), x, int(detail))
            pts.append((xs, y * s))
        pts.append((self.width * s, self.height * s))
        self.draw.polygon(pts, fill=colour(fill))

    def cmd_polygon(self, fill, *pts):
        self.ensure_canvas()
        self.draw.polygon([self.px(point(p)) for p in pts], fill=colour(fill))

    def cmd_ellipse(self, fill, centre, radii):
        self.ensure_canvas()
        (cx, cy), (rx, ry) = self.px(point(centre)), self.px(point(radii))
        self.draw.ellipse([cx - rx, cy - ry, cx + rx, cy + ry], fill=colour(fill))

    def cmd_rect(self, fill, p0, p1):
        self.ensure_canvas()
        (x0, y0), (x1, y1) = self.px(point(p0)), self.px(point(p1))
        self.draw.rectangle([x0, y0, x1 - 1, y1 - 1], fill=colour(fill))

    def cmd_line(self, fill, width, *pts):
        self.ensure_canvas()
        w = max(1, round(float(width) * self.scale))
        self.draw.line([self.px(point(p)) for p in pts], fill=colour(fill), width=w, joint="curve")

    def cmd_wire(self, fill, width, p0, p1, sag):
        (x0, y0), (x1, y1) = point(p0), point(p1)
        pts = []
        for k in range(41):
            t = k / 40
            pts.append("%f,%f" % (x0 + (x1 - x0) * t, y0 + (y1 - y0) * t + 4 * float(sag) * t * (1 - t)))
        self.cmd_line(fill, width, *pts)

    def cmd_wheel(self, fill, centre, radius, spokes, width, turn):
        self.ensure_canvas()
        cx, cy = point(centre)
        r, n, w = float(radius), int(spokes), float(width)
        c = colour(fill)
        s = self.scale
        for rr in (r, r * 0.82, r * 0.18):
            box = [(cx - rr) * s, (cy - rr) * s, (cx + rr) * s, (cy + rr) * s]
            self.draw.ellipse(box, outline=c, width=max(1, round(w * s)))
        for k in range(n):
            a = float(turn) + k * math.tau / n
            ca, sa = math.cos(a), math.sin(a)
            self.cmd_line(fill, w * 0.8, "%f,%f" % (cx + ca * r * 0.18, cy + sa * r * 0.18),
                          "%f,%f" % (cx + ca * r, cy + sa * r))
            # paddles stand out past the rim, a little behind the spoke
            b = a - 0.12
            self.cmd_line(fill, w * 1.6, "%f,%f" % (cx + math.cos(b) * r * 0.95, cy + math.sin(b) * r * 0.95),
                          "%f,%f" % (cx + math.cos(b) * r * 1.14, cy + math.sin(b) * r * 1.14))

    def cmd_glow(self, fill, centre, radii, blur):
        self.ensure_canvas()
        (cx, cy), (rx, ry) = self.px(point(centre)), self.px(point(radii))
        layer = Image.new("RGB", self.image.size)
        ImageDraw.Draw(layer).ellipse([cx - rx, cy - ry, cx + rx, cy + ry], fill=colour(fill))
        self.add_light(layer.filter(ImageFilter.GaussianBlur(float(blur) * self.scale)))

    def cmd_stars(self, seed, count, p0, p1, dim, bright):
        self.ensure_canvas()
        rnd = random.Random(int(seed))
        (x0, y0), (x1, y1) = point(p0), point(p1)
        cd, cb = colour(dim), colour(bright)
        s = self.scale
        for _ in range(int(count)):
            x, y = int(rnd.uniform(x0, x1)), int(rnd.uniform(y0, y1))
            # fewer stars near the horizon, where the haze is
            if rnd.random() < (y - y0) / max(1.0, y1 - y0) * 0.7:
                continue
            t = rnd.random() ** 3
            c = tuple(round(v) for v in lerp(cd, cb, t))
            self.draw.rectangle([x * s, y * s, x * s + s - 1, y * s + s - 1], fill=c)
            if t > 0.8:  # the brightest get a faint cross
                half = tuple(round(v * 0.45) for v in c)
                for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                    X, Y = (x + dx) * s, (y + dy) * s
                    self.draw.rectangle([X, Y, X + s - 1, Y + s - 1], fill=half)

    def cmd_glints(self, fill, seed, count, p0, p1, length, width="0.5"):
        self.ensure_canvas()
        rnd = random.Random(int(seed))
        (x0, y0), (x1, y1) = point(p0), point(p1)
        c = colour(fill)
        for _ in range(int(count)):
            y = rnd.uniform(y0, y1)
            depth = (y - y0) / max(1.0, y1 - y0)
            spread = (x1 - x0) / 2 * (0.35 + depth)  # the path widens towards the viewer
            x = (x0 + x1) / 2 + rnd.gauss(0, spread / 2.5)
            half = float(length) * (0.4 + rnd.random()) * (0.6 + depth) / 2
            fade = 0.45 + 0.55 * rnd.random()
            cc = tuple(round(v * fade) for v in c)
            self.draw.line([self.px((x - half, y)), self.px((x + half, y))], fill=cc,
                           width=max(1, round(self.scale * float(width))))

    def cmd_reeds(self, fill, seed, count, x0, x1, y, height):
        rnd = random.Random(int(seed))
        for _ in range(int(count)):
            x = rnd.uniform(float(x0), float(x1))
            h = float(height) * (0.5 + rnd.random() * 0.7)
            lean = rnd.uniform(-0.25, 0.25) * h
            yy = float(y) + rnd.uniform(-1, 2)
            self.cmd_line(fill, 0.5, "%f,%f" % (x, yy), "%f,%f" % (x + lean * 0.5, yy - h * 0.6),
                          "%f,%f" % (x + lean, yy - h))

    def cmd_water(self, y, tint, mix, amp, wave):
        self.ensure_canvas()
        s = self.scale
        top = round(float(y) * s)
        w, h = self.image.size
        above = self.image.crop((0, max(0, 2 * top - h), w, top)).transpose(Image.FLIP_TOP_BOTTOM)
        mirrored = Image.new("RGB", (w, h - top), colour(tint))
        for row in range(min(above.height, h - top)):
            depth = row / max(1, h - top)
            # ripples grow towards the viewer and break the mirror into bands
            shift = float(amp) * s * (0.3 + depth) * math.sin(row / (float(wave) * s) * math.tau
                                                                 * (1 + depth))
            shift += float(amp) * s * 0.5 * math.sin(row * 0.9 + depth * 7)
            mirrored.paste(above.crop((0, row, w, row + 1)), (round(shift), row))
        tinted = Image.blend(mirrored, Image.new("RGB", mirrored.size, colour(tint)), float(mix))
        self.image.paste(tinted, (0, top))
        self.draw = ImageDraw.Draw(self.image)

    def run_line(self, words):
        handler = getattr(self, "cmd_" + words[0], None)
        if handler is None:
            raise SceneError("unknown command " + words[0])
        try:
            handler(*words[1:])
        except TypeError:
            raise SceneError("wrong number of values for " + words[0]) from None
        except ValueError as e:
            raise SceneError(str(e)) from None

    def finish(self):
        if len(self.palette) != 256:
            raise SceneError("the ramps give %d colours, not 256" % len(self.palette))
        small = self.image.resize((self.width, self.height), Image.BOX)
        pal = Image.new("P", (1, 1))
        pal.putpalette([v for c in self.palette for v in c])
        indexed = small.quantize(palette=pal, dither=Image.Dither.FLOYDSTEINBERG)
        return indexed


def read_scene(path, painter):
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line == "#" or line.startswith("# "):
                continue
            try:
                painter.run_line(line.split())
            except SceneError as e:
                raise SceneError("%s:%d: %s" % (path, number, e)) from None


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    painter = Painter()
    try:
        read_scene(argv[1], painter)
        picture = painter.finish()
    except (SceneError, OSError) as e:
        print("draw_scene: %s" % e, file=sys.stderr)
        return 1
    try:
        # doorstory reads the coded pixels in one block of 65535 bytes
        pcx.write_pcx(argv[2], picture.width, picture.height, picture.tobytes(), painter.palette,
                      max_body=65535)
    except (ValueError, OSError) as e:
        print("draw_scene: %s" % e, file=sys.stderr)
        return 1
    if len(argv) == 4:
        picture.convert("RGB").resize((picture.width * 2, picture.height * 2), Image.NEAREST).save(argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
