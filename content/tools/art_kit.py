"""The release's drawing kit: scenes are painted by draw_scene.py's painter at high resolution
with light and shade, turned into text cells by cellify (blocks and shades in the VGA
colours), and finished with hand-set cells: the logo, letters, stars and small lights. The result is written as an .ans file
with a SAUCE record, so any ANSI editor opens it.

Everything here is deterministic: a picture depends only on its source.
"""
import math
import os
import random
import struct
import subprocess
import tempfile

from PIL import Image

import draw_scene

RELEASE = "quern"
AUTHOR = "Teasel"
YEAR = 1995
SAUCE_DATE = "19950317"

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, PINK, YELLOW, WHITE = range(8, 16)
VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]

CELL_W, CELL_H = 8, 16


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


def paint_scene(lines, columns, rows, scale=8):
    """Paints scene lines (draw_scene.py's commands, in scene pixels: 4 across a column, 8 down
    a row) at `scale` times that size, with light and shade, and returns the picture reduced
    to the converter's 8x16 pixels a cell."""
    painter = draw_scene.Painter()
    painter.width, painter.height, painter.scale = columns * 4, rows * 8, scale
    for number, line in enumerate(lines, 1):
        try:
            painter.run_line(line.split())
        except draw_scene.SceneError as e:
            raise SystemExit("scene line %d (%s): %s" % (number, line, e))
    return painter.image.resize((columns * CELL_W, rows * CELL_H), Image.BOX)


class Cells:
    """Character/attribute cells, row after row."""

    def __init__(self, columns, rows, ch=" ", a=attr(GREY)):
        self.columns, self.rows = columns, rows
        self.grid = [[(cp437(ch), a) for _ in range(columns)] for _ in range(rows)]
        self.means = None  # the painting's colour at each cell, when there is one

    @classmethod
    def from_picture(cls, picture, cellify, diffuse=0.5, texture=0.1, edges=1.0, lift=0.0,
                     colours=None):
        """The picture (8x16 pixels a cell) through the converter, in `colours` (a list of
        VGA colours, all when None)."""
        columns, rows = picture.width // CELL_W, picture.height // CELL_H
        with tempfile.TemporaryDirectory() as work:
            ppm, cells = os.path.join(work, "in.ppm"), os.path.join(work, "out.bin")
            picture.save(ppm)
            subprocess.run([cellify, "--columns", str(columns), "--rows", str(rows),
                            "--diffuse", str(diffuse), "--texture", str(texture),
                            "--edges", str(edges), "--lift", str(lift)] +
                           (["--colours", ",".join(map(str, colours))] if colours else []) +
                           [ppm, cells], check=True)
            data = open(cells, "rb").read()
        c = cls(columns, rows)
        for y in range(rows):
            for x in range(columns):
                at = 2 * (y * columns + x)
                c.grid[y][x] = (data[at], data[at + 1])
        means = picture.resize((columns, rows), Image.BOX)
        c.means = [[means.getpixel((x, y)) for x in range(columns)] for y in range(rows)]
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


def flat_background(c, x, y):
    """The colour a cell shows when it is one flat colour, else None."""
    ch, a = c.grid[y][x]
    if ch == 0x20:
        return a >> 4 & 7
    if ch == 0xDB and (a & 15) < 8:
        return a & 15
    return None


def stars(c, seed, rows, density, keep_clear=()):
    """Stars as single glyphs on flat dark sky, most faint, a few bright."""
    rng = random.Random(seed)
    for y in range(rows):
        for x in range(c.columns):
            roll = rng.random()
            if roll >= density or any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in keep_clear):
                continue
            ch, a = c.grid[y][x]
            fg, bg = a & 15, a >> 4 & 7
            # On open night sky: a blank of black or blue, or a shade of one on the other,
            # whose star takes the colour the shade shows most of.
            kind = roll / density
            if ch in (0xB0, 0xB1, 0xB2) and {fg, bg} == {BLACK, BLUE}:
                # a dim star on black in a light shade would read as a hole in it
                if kind < 0.5 or ch == 0xB0 and bg == BLACK and kind < 0.74:
                    continue
                bg = bg if ch == 0xB0 else BLUE
            elif not (ch == 0x20 and bg in (BLACK, BLUE)):
                continue
            glyph, fg = (("·", DARK_GREY) if kind < 0.25 else ("·", GREY) if kind < 0.5 else
                         ("·", LIGHT_BLUE) if kind < 0.62 else (".", WHITE) if kind < 0.74 else
                         ("∙", WHITE) if kind < 0.88 else ("*", WHITE) if kind < 0.96 else
                         ("☼", YELLOW if kind < 0.985 else WHITE))
            c.put(x, y, glyph, attr(fg, bg))


def words(c, y, text, fg, x0=0, width=None):
    """A line of words set on a band of one dark colour, the width of the words and a cell
    either side, so they read over any shading: blue where the band lies mostly on blue,
    else black."""
    width = c.columns if width is None else width
    x = x0 + (width - len(text)) // 2
    span = [x + i for i in range(-1, len(text) + 1) if c.inside(x + i, y)]
    blue = sum(flat_background(c, sx, y) == BLUE for sx in span)
    bg = BLUE if 2 * blue > len(span) else BLACK
    for sx in span:
        c.grid[y][sx] = (0x20, attr(GREY, bg))
    c.put(x, y, text, attr(fg, bg))


def lit_window(c, box):
    """A lit window set by hand, crisper than a conversion keeps it: lamplight in yellow and
    its cross of glazing bars in brown."""
    x0, y0, x1, y1, bx, by = box
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if x == bx and y == by:
                cell = (0xDB, attr(BROWN))
            elif x == bx:
                cell = (0xDD, attr(YELLOW, BROWN))
            elif y == by:
                cell = (0xDF, attr(YELLOW, BROWN))
            else:
                cell = (0xDB, attr(YELLOW))
            if c.inside(x, y):
                c.grid[y][x] = cell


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


def moon_disc(c, cx, cy, r, glow=True):
    """A full moon set by hand at half-block resolution, round where a converter leaves it a
    blocky blob: white with grey seas, centred on column cx and half-block row cy (two to a
    text row, so its pixels are square), radius r in those pixels; round it, when `glow`,
    rings of shade glyphs in light blue and blue, densest next to the disc, laid over
    the sky the converter made."""
    if glow:
        for y in range(max(0, int((cy - 2 * r) // 2) - 1), min(c.rows, int((cy + 2 * r) // 2) + 2)):
            for x in range(max(0, int(cx - 2 * r)), min(c.columns, int(cx + 2 * r) + 1)):
                d = math.hypot(x + 0.5 - cx, (2 * y + 1 - cy)) / r
                sky = c.grid[y][x][1] >> 4 & 7
                if d < 1.35:
                    c.grid[y][x] = (0xB1, attr(LIGHT_BLUE, BLUE))
                elif d < 1.7:
                    c.grid[y][x] = (0xB0, attr(LIGHT_BLUE, BLUE))
                elif d < 2.0 and sky in (BLACK, BLUE) and flat_background(c, x, y) is not None:
                    c.grid[y][x] = (0xB0, attr(BLUE, BLACK)) if sky == BLACK else \
                        (0xB0, attr(LIGHT_BLUE, BLUE))
    rows = []
    for py in range(int(cy - r) - 1, int(cy + r) + 2):
        row = ""
        for px in range(int(cx - r) - 1, int(cx + r) + 2):
            dx, dy = px + 0.5 - cx, py + 0.5 - cy
            if math.hypot(dx, dy) > r:
                row += " "
            elif math.hypot(dx, dy) < r - 1.2 and (
                    math.hypot(dx + 0.3 * r, dy + 0.25 * r) < 0.28 * r or
                    math.hypot(dx - 0.3 * r, dy - 0.35 * r) < 0.22 * r):  # seas, clear of the rim
                row += "s"
            else:
                row += "w"
        rows.append(row)
    top = int(cy - r) - 1
    if top % 2:  # pixels() starts on the upper half of a text row
        rows.insert(0, "")
        top -= 1
    c.pixels(int(cx - r) - 1, top // 2, rows, {"w": WHITE, "s": GREY})


def ripples(c, x0, x1, y0, y1, colours, seed, density=0.5, on="water"):
    """Broken light on water: short strokes of upper and lower half blocks across columns
    x0..x1 of rows y0..y1, the span narrowing and the light dimming (through `colours`,
    brightest first) as it goes down, on the background each cell shows."""
    rng = random.Random(seed)
    for i, y in enumerate(range(y0, y1 + 1)):
        share = i / max(1, y1 - y0)
        inset = round((x1 - x0) * 0.3 * share)
        colour = colours[min(len(colours) - 1, int(share * len(colours)))]
        x = x0 + inset
        while x <= x1 - inset:
            if rng.random() < density:
                length = rng.randint(1, 3)
                glyph = "▀" if rng.random() < 0.5 else "▄"
                for k in range(length):
                    if x + k <= x1 - inset and c.inside(x + k, y) and (
                            on == "any" or flat_background(c, x + k, y) != BLACK and
                            (on == "water" or c.grid[y][x + k][1] >> 4 & 7 != BLACK)):
                        c.put(x + k, y, glyph, attr(colour, c.grid[y][x + k][1] >> 4 & 7))
                x += length + 1
            else:
                x += 1


def water_wheel(c, cx, cy, r, spokes=None, turn=0.3):
    """A water wheel set by hand at half-block resolution, where a conversion averages its
    thin lines away: rim and spokes in the brown of wet oak, a grey hub, black between the
    spokes (six, or four on a wheel too small to part six). Centre and radius in scene
    pixels (4 across a column, 4 down a half-block)."""
    spokes = spokes or (6 if r >= 20 else 4)
    rim = max(2.0, min(2.4, r / 9))  # half its width: thinner on a small wheel
    rows = []
    for py in range(2 * c.rows):
        row = ""
        for px in range(c.columns):
            x, y = px * 4 + 2, py * 4 + 2
            d = math.hypot(x - cx, y - cy)
            around = ((math.atan2(y - cy, x - cx) - turn) * spokes / math.tau) % 1
            off_spoke = min(around, 1 - around) * math.tau / spokes * d  # scene pixels
            if abs(d - r) < rim or 4 < d < r and off_spoke < rim * 2 / 3:
                row += "w"
            elif d <= 4:
                row += "h"
            elif d < r:
                row += "k"
            else:
                row += " "
        rows.append(row.rstrip())
    c.pixels(0, 0, rows, {"w": BROWN, "h": DARK_GREY, "k": BLACK})


def water_lines(c, y0, y1):
    """Water drawn in lines: every shade in rows y0..y1 becomes an upper half block of its two
    colours, its foreground on top, so the beck reads as ripples lying across it instead of
    a dither."""
    for y in range(y0, y1 + 1):
        for x in range(c.columns):
            ch, a = c.grid[y][x]
            if ch in (0xB0, 0xB1, 0xB2):
                c.grid[y][x] = (0xDF, a)


def wheel_reflection(c, cx, r, water_row, rows=4):
    """The wheel given back by the water under it: brown strokes across its width on the
    first `rows` rows below the foot, thinning out (centre and radius in scene pixels)."""
    ripples(c, round((cx - r) / 4), round((cx + r) / 4), water_row + 1, water_row + rows,
            [BROWN], seed=47, density=0.35, on="any")
