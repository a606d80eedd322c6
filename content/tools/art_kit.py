"""The release's drawing kit: scenes are painted as anti-aliased pictures (PIL), turned into
text cells by cellify (blocks and shades in the VGA colours), and finished with hand-set
cells: letters, logo pixels, stars and small lights. The result is written as an .ans file
with a SAUCE record, so any ANSI editor opens it.

Everything here is deterministic: a picture depends only on its source.
"""
import os
import struct
import subprocess
import tempfile

from PIL import Image, ImageChops, ImageDraw, ImageFilter

RELEASE = "quern"
AUTHOR = "quern developers"
YEAR = 2026
SAUCE_DATE = "20261224"

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, PINK, YELLOW, WHITE = range(8, 16)
VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]

CELL_W, CELL_H = 8, 16
SUPER = 4  # painting is done at four times the converter's resolution, then filtered down


# The glyphs code page 437 shows for control codes, which Python's codec leaves as controls.
LOW_GLYPHS = {"☺": 1, "☻": 2, "♥": 3, "♦": 4, "♣": 5, "♠": 6, "•": 7, "◘": 8, "○": 9,
              "◙": 10, "♂": 11, "♀": 12, "♪": 13, "♫": 14, "☼": 15, "►": 16, "◄": 17,
              "↕": 18, "‼": 19, "¶": 20, "§": 21, "▬": 22, "↨": 23, "↑": 24, "↓": 25,
              "→": 26, "←": 27, "∟": 28, "↔": 29, "▲": 30, "▼": 31, "⌂": 127}


def cp437(ch):
    return LOW_GLYPHS[ch] if ch in LOW_GLYPHS else ch.encode("cp437")[0]


def attr(fg, bg=BLACK):
    assert 0 <= bg < 8, "a background of 8 or above blinks"
    return bg << 4 | fg


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


class Painting:
    """A picture the size of `columns` x `rows` cells, painted at SUPER times 8x16 per cell."""

    def __init__(self, columns, rows, colour=(0, 0, 0)):
        self.columns, self.rows = columns, rows
        self.w, self.h = columns * CELL_W * SUPER, rows * CELL_H * SUPER
        self.image = Image.new("RGB", (self.w, self.h), colour)
        self.draw = ImageDraw.Draw(self.image)

    # Coordinates are in cells (floats allowed): x across, y down.
    def px(self, x, y):
        return (x * CELL_W * SUPER, y * CELL_H * SUPER)

    def gradient(self, y0, y1, stops):
        """Vertical gradient between rows y0 and y1 through (position 0..1, colour) stops."""
        top, bottom = int(y0 * CELL_H * SUPER), int(y1 * CELL_H * SUPER)
        for y in range(top, bottom):
            t = (y - top) / max(1, bottom - top - 1)
            for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
                if p0 <= t <= p1:
                    self.draw.line([(0, y), (self.w, y)], fill=mix(c0, c1, (t - p0) / (p1 - p0)))
                    break

    def polygon(self, points, colour):
        self.draw.polygon([self.px(x, y) for x, y in points], fill=colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        (x0, y0), (x1, y1) = self.px(cx - rx, cy - ry), self.px(cx + rx, cy + ry)
        self.draw.ellipse([x0, y0, x1, y1], fill=colour)

    def rect(self, x0, y0, x1, y1, colour):
        (a, b), (c, d) = self.px(x0, y0), self.px(x1, y1)
        self.draw.rectangle([a, b, c - 1, d - 1], fill=colour)

    def line(self, points, colour, width):
        self.draw.line([self.px(x, y) for x, y in points], fill=colour,
                       width=max(1, round(width * CELL_W * SUPER)))

    def glow(self, cx, cy, radius, colour, strength):
        """A soft light: a blurred disc added over the picture."""
        layer = Image.new("RGB", (self.w, self.h), (0, 0, 0))
        d = ImageDraw.Draw(layer)
        (x0, y0), (x1, y1) = self.px(cx - radius, cy - radius / 2), self.px(cx + radius, cy + radius / 2)
        d.ellipse([x0, y0, x1, y1], fill=tuple(round(c * strength) for c in colour))
        layer = layer.filter(ImageFilter.GaussianBlur(radius * CELL_W * SUPER / 2))
        self.image = ImageChops.add(self.image, layer)
        self.draw = ImageDraw.Draw(self.image)

    def reflect(self, y_line, y_end, darken, ripple):
        """Mirrors what stands above row y_line into the rows below it, down to y_end,
        darkened and broken into ripples: each pixel row shifted sideways by a pinned wave."""
        line = int(y_line * CELL_H * SUPER)
        end = int(y_end * CELL_H * SUPER)
        src = self.image.copy()
        for y in range(line, end):
            depth = y - line
            source_y = line - 1 - depth
            if source_y < 0:
                break
            row = src.crop((0, source_y, self.w, source_y + 1))
            shift = round(ripple(depth / (CELL_H * SUPER)) * CELL_W * SUPER)
            shifted = Image.new("RGB", (self.w, 1))
            shifted.paste(row, (shift, 0))
            if shift > 0:
                shifted.paste(row.crop((0, 0, shift, 1)), (0, 0))
            elif shift < 0:
                shifted.paste(row.crop((self.w + shift, 0, self.w, 1)), (self.w + shift, 0))
            dark = darken(depth / (CELL_H * SUPER))
            shifted = Image.eval(shifted, lambda v, k=dark: round(v * k))
            self.image.paste(shifted, (0, y))
        self.draw = ImageDraw.Draw(self.image)

    def small(self):
        """The picture at the converter's resolution: 8x16 pixels a cell."""
        return self.image.resize((self.columns * CELL_W, self.rows * CELL_H), Image.BOX)

    def cells(self, cellify, diffuse=0.6, texture=0.1):
        return Cells.from_painting(self, cellify, diffuse, texture)


class Cells:
    """Character/attribute cells, row after row."""

    def __init__(self, columns, rows, ch=" ", a=attr(GREY)):
        self.columns, self.rows = columns, rows
        self.grid = [[(cp437(ch), a) for _ in range(columns)] for _ in range(rows)]
        self.means = None  # the painting's colour at each cell, when there is one

    @classmethod
    def from_painting(cls, painting, cellify, diffuse, texture):
        small = painting.small()
        with tempfile.TemporaryDirectory() as work:
            ppm, cells = os.path.join(work, "in.ppm"), os.path.join(work, "out.bin")
            small.save(ppm)
            subprocess.run([cellify, "--columns", str(painting.columns), "--rows",
                            str(painting.rows), "--diffuse", str(diffuse), "--texture",
                            str(texture), ppm, cells], check=True)
            data = open(cells, "rb").read()
        c = cls(painting.columns, painting.rows)
        for y in range(c.rows):
            for x in range(c.columns):
                at = 2 * (y * c.columns + x)
                c.grid[y][x] = (data[at], data[at + 1])
        means = small.resize((painting.columns, painting.rows), Image.BOX)
        c.means = [[means.getpixel((x, y)) for x in range(c.columns)] for y in range(c.rows)]
        c.sky = getattr(painting, "sky_cells", None)
        return c

    def inside(self, x, y):
        return 0 <= x < self.columns and 0 <= y < self.rows

    def put(self, x, y, text, a):
        for i, ch in enumerate(text):
            if self.inside(x + i, y):
                self.grid[y][x + i] = (cp437(ch), a)

    def centre(self, y, text, a, x0=0, width=None):
        width = self.columns if width is None else width
        self.put(x0 + (width - len(text)) // 2, y, text, a)

    def fill(self, x, y, w, h, ch, a):
        for row in range(y, y + h):
            self.put(x, row, ch * w, a)

    def box(self, x, y, w, h, a, double=False):
        tl, tr, bl, br, hz, vt = "╔╗╚╝═║" if double else "┌┐└┘─│"
        self.put(x, y, tl + hz * (w - 2) + tr, a)
        for row in range(y + 1, y + h - 1):
            self.put(x, row, vt, a)
            self.put(x + w - 1, row, vt, a)
        self.put(x, y + h - 1, bl + hz * (w - 2) + br, a)

    def sky_background(self, x, y):
        """The background colour (0-7) nearest to what the painting shows at a cell."""
        colour = self.means[y][x] if self.means else (0, 0, 0)
        return min(range(8), key=lambda i: sum((colour[k] - VGA[i][k]) ** 2 for k in range(3)))

    def light(self, x, y, glyph, fg):
        """A single-glyph light (a star, a lit pane) on the background the cell shows."""
        if self.inside(x, y):
            self.put(x, y, glyph, attr(fg, self.grid[y][x][1] >> 4 & 7))

    def pixels(self, x0, y0, rows, palette):
        """Hand-set pixel art at half-block resolution: `rows` are strings, two pixel rows to
        a text row, each character a key of `palette` (colour number) or a space for none.
        Where a pixel is empty the cell keeps its own background."""
        for py in range(0, len(rows), 2):
            top = rows[py]
            bottom = rows[py + 1] if py + 1 < len(rows) else ""
            for px in range(max(len(top), len(bottom))):
                t = palette.get(top[px]) if px < len(top) else None
                b = palette.get(bottom[px]) if px < len(bottom) else None
                x, y = x0 + px, y0 + py // 2
                if not self.inside(x, y) or (t is None and b is None):
                    continue
                under = self.grid[y][x][1] >> 4 & 7
                if t is None:
                    t = under
                if b is None:
                    b = under
                self.grid[y][x] = half_block(t, b)

    def bytes(self):
        return bytes(v for row in self.grid for cell in row for v in cell)


def half_block(top, bottom):
    """One cell showing two stacked pixels; the darker colour becomes the background."""
    if top == bottom:
        return (0xDB, attr(top)) if top >= 8 else (0x20, attr(GREY, top))
    if bottom < 8:
        return (0xDF, attr(top, bottom))
    if top < 8:
        return (0xDC, attr(bottom, top))
    # Two bright colours cannot share a cell: the upper one wins, as the eye reads edges.
    return (0xDB, attr(top))


ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def ansi_text(cells):
    """The cells as ANSI escapes over CP437. Every row fills the width the SAUCE record gives,
    so rows run on into each other with no line end: a viewer that wraps at once and one that
    wraps with the next character both start the next row in its first column, where a CR LF
    after a full row would give the first kind an empty line. Each attribute change is a
    full SGR, as the editors write them."""
    out = bytearray(b"\x1b[0m")
    last = None
    for row in cells.grid:
        for ch, a in row:
            if a != last:
                fg, bg, blink = a & 15, a >> 4 & 7, a >> 7
                sgr = "0"
                if fg >= 8:
                    sgr += ";1"
                if blink:
                    sgr += ";5"
                sgr += ";%d;%d" % (30 + ANSI_OF_PC[fg & 7], 40 + ANSI_OF_PC[bg])
                out += b"\x1b[" + sgr.encode() + b"m"
                last = a
            out.append(ch if ch not in (0, 0x1A, 0x1B, 0x0A, 0x0D) else 0x20)
    out += b"\x1b[0m"
    return bytes(out)


def sauce(title, columns, rows, size):
    def field(text, n):
        data = text.encode("cp437")[:n]
        return data + b" " * (n - len(data))
    record = b"SAUCE00" + field(title, 35) + field(AUTHOR, 20) + field(RELEASE, 20)
    record += SAUCE_DATE.encode()
    # Character art, ANSi; blink mode (no iCE colours), 9-pixel letters, a CRT's aspect.
    record += struct.pack("<IBBHHHHBB", size, 1, 1, columns, rows, 0, 0, 0, 0b01100)
    record += field("IBM VGA", 22).replace(b" ", b"\0")
    assert len(record) == 128
    return record


def write_ans(path, cells, title):
    text = ansi_text(cells)
    with open(path, "wb") as f:
        f.write(text + b"\x1a" + sauce(title, cells.columns, cells.rows, len(text)))
