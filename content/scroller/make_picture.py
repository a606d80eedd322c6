#!/usr/bin/env python3
"""Composes the scroller's tall picture, "Nocturne": a moonlit night over a castle on a crag
and a still lake, 80 columns by 64 rows, and writes it as ANSI art (picture.ans).

The scene is painted as light at two samples across and two down per character cell; each
cell then takes the character (blank, full or half block, light/medium/dark shade) and the
foreground/background pair from the 16 text colours whose look comes closest. Stars, ripples,
glints, windows and the logo are placed by hand on top. Run it again after changing the scene;
the .ans is what the build reads and what an ANSI editor opens.

usage: make_picture.py [OUTPUT.ans]
"""

import math
import random
import sys

COLUMNS, ROWS = 80, 64
SUB_X, SUB_Y = 2, 2  # samples per cell
HEIGHT = ROWS * SUB_Y  # the scene in half-rows (about square: 9 x 8 dots)
SHORE = 86  # half-row of the water line

EGA = [
    (0, 0, 0), (0, 0, 2), (0, 2, 0), (0, 2, 2), (2, 0, 0), (2, 0, 2), (2, 1, 0), (2, 2, 2),
    (1, 1, 1), (1, 1, 3), (1, 3, 1), (1, 3, 3), (3, 1, 1), (3, 1, 3), (3, 3, 1), (3, 3, 3),
]
EGA = [tuple(c / 3 for c in col) for col in EGA]
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(8, 16)

FULL, LOWER, LEFT, RIGHT, UPPER = 0xDB, 0xDC, 0xDD, 0xDE, 0xDF
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2
SHADE_COVER = {LIGHT: 0.25, MEDIUM: 0.5, DARK: 0.75}

MOON = (58.0, 24.0, 8.0)  # centre column, centre half-row, radius in columns


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def add(a, b, k=1.0):
    return tuple(min(1.0, x + y * k) for x, y in zip(a, b))


def scale(a, k):
    return tuple(x * k for x in a)


def ramp(stops, t):
    t = max(0.0, min(1.0, t))
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return lerp(c0, c1, (t - t0) / (t1 - t0))
    return stops[-1][1]


# --- the scene, as light at column x (0..80) and half-row y (0..128) ---------------------

SKY = [(0.0, (0.0, 0.0, 0.0)), (0.3, (0.0, 0.0, 0.16)), (0.7, (0.05, 0.04, 0.36)),
       (0.9, (0.20, 0.10, 0.42)), (1.0, (0.40, 0.18, 0.45))]


def moon_distance(x, y):
    mx, my, r = MOON
    return math.hypot((x - mx) * 9.0, (y - my) * 8.0) / (r * 9.0)


# The dark "seas": overlapping discs (u, v, radius) in moon radii, one large irregular patch
# in the upper left and a smaller one low on the right.
CRATERS = [(-0.38, -0.30, 0.26), (-0.12, -0.42, 0.20), (-0.45, 0.02, 0.17), (0.02, -0.18, 0.14),
           (0.36, 0.30, 0.19), (0.20, 0.48, 0.13), (0.55, 0.05, 0.10)]


def sky(x, y):
    c = ramp(SKY, y / SHORE)
    d = moon_distance(x, y)
    if d < 1.0:
        mx, my, r = MOON
        u, v = (x - mx) / r, (y - my) * 8.0 / (r * 9.0)
        lit = 1.0 - 0.35 * d ** 4
        base = (1.0, 1.0, 0.80)
        for cu, cv, cr in CRATERS:
            if math.hypot(u - cu, v - cv) < cr:
                base = (0.62, 0.62, 0.58)
        return scale(base, lit)
    if d < 2.4:  # the halo
        k = (1.0 - (d - 1.0) / 1.4) ** 2
        return add(c, (0.30, 0.30, 0.42), k)
    return c


# The distant range: peaks (column, crest half-row, half-width in columns).
PEAKS = [(2, 60, 11), (13, 56, 10), (44, 50, 13), (56, 58, 9), (70, 53, 12), (84, 58, 10)]
SNOW_LINE = 62


def far_ridge(x):
    """Half-row of the distant range's crest and the peak it belongs to."""
    best, owner = 82.0, None
    for peak in PEAKS:
        px, py, width = peak
        y = py + abs(x - px) * 26.0 / width + 0.8 * math.sin(x * 1.3 + px)
        if y < best:
            best, owner = y, peak
    return best, owner


def near_ridge(x):
    """Half-row of the crag the castle stands on."""
    shoulder = max(0.0, abs(x - 26.0) - 12.5)  # flat where the walls stand
    return 68.0 + shoulder ** 1.4 * 1.1 + 0.6 * math.sin(x * 2.3)


def mountains(x, y):
    """The crag and the distant range, or None where the sky shows."""
    near = near_ridge(x)
    if y >= near:
        lit = x > 27 and y < near + 4
        return (0.20, 0.20, 0.26) if lit else (0.03, 0.03, 0.08)
    top, peak = far_ridge(x)
    if y >= top:
        facing = x >= peak[0]  # the faces right of each summit look at the moon
        if y < SNOW_LINE + 2 * math.sin(x * 0.8):
            if y < top + 2:
                return (1.0, 1.0, 1.0) if facing else (0.67, 0.67, 0.67)
            return (0.67, 0.67, 0.72) if facing else (0.25, 0.25, 0.55)
        return (0.17, 0.17, 0.45) if facing else (0.0, 0.0, 0.30)
    return None


# The castle, drawn from rectangles of stone, roof and light (column range, half-row range).
STONE_LIT, STONE_SHADE = (0.45, 0.45, 0.52), (0.20, 0.20, 0.28)
ROOF_LIT, ROOF_SHADE = (0.72, 0.22, 0.12), (0.38, 0.08, 0.06)
WINDOW = (1.0, 0.85, 0.30)


def battlements(x, y, x0, x1, y0):
    """Merlons two columns wide, one gap apart, rising 2 half-rows above y0."""
    return x0 <= x < x1 and y0 - 2 <= y < y0 and int(x - x0) % 3 != 2


CASTLE_DROP = 14  # the castle's plan below is drawn from half-row 0; it stands this far down


def castle(x, y):
    y -= CASTLE_DROP

    def part(x0, x1, y0, y1):
        return x0 <= x < x1 and y0 <= y < y1

    def stone(x0, x1):
        return STONE_LIT if x >= (x0 + x1) / 2 + 0.5 else STONE_SHADE

    # windows and the gate first: light wins over stone
    windows = [(16.0, 17.0, 38, 40), (35.0, 36.0, 42, 44), (24.0, 25.0, 28, 31),
               (27.0, 28.0, 28, 31), (24.0, 25.0, 35, 38), (20.0, 21.0, 46, 48),
               (31.0, 32.0, 46, 48)]
    for w in windows:
        if part(*w):
            return WINDOW
    if part(25.0, 27.0, 48, 54):
        return (0.55, 0.30, 0.05) if y >= 50 else (0.05, 0.03, 0.02)
    if part(17.0, 35.0, 44, 54) or battlements(x, y, 17.0, 35.0, 44):
        return stone(17.0, 35.0)
    if part(14.0, 19.0, 34, 54):
        return stone(14.0, 19.0)
    if part(33.0, 38.0, 38, 54) or battlements(x, y, 33.0, 38.0, 38):
        return stone(33.0, 38.0)
    if part(22.0, 30.0, 24, 44):
        return stone(22.0, 30.0)
    # conical roofs: the left tower's and the keep's
    for cx, base, peak, half in ((16.5, 34, 24, 3.0), (26.0, 24, 10, 5.0)):
        if peak <= y < base and abs(x - cx) <= half * (y - peak) / (base - peak):
            return ROOF_LIT if x >= cx else ROOF_SHADE
    if part(26.0, 26.5, 4, 10):  # the flagstaff
        return (0.6, 0.6, 0.6)
    if part(26.5, 30.0, 4, 7):
        return (0.9, 0.15, 0.1)
    return None


# Pines along the shore, left and right of the crag: (column, height in half-rows).
PINES = [(2.0, 20), (7.5, 14), (11.5, 10), (41.5, 11), (46.0, 17), (51.5, 22), (56.0, 13),
         (62.0, 15), (67.5, 21), (73.0, 16), (78.0, 19)]
HILLS = (0.02, 0.05, 0.10)


def trees(x, y):
    for px, h in PINES:
        top = SHORE - h
        if top <= y < SHORE:
            # a narrow cone with three tiers of boughs
            t = (y - top) / h
            within = (t * 3) % 1.0
            width = h * 0.26 * t * (0.55 + 0.45 * within)
            if abs(x - px) <= width + 0.3:
                lit = x > px + max(0.4, width - 1.0) and within > 0.25
                return (0.0, 0.33, 0.16) if lit else (0.0, 0.04, 0.02)
    if y >= SHORE - 3 + 1.5 * math.sin(x * 0.35):
        return HILLS
    return None


def land(x, y):
    return castle(x, y) or trees(x, y) or mountains(x, y)


def scene_above(x, y):
    return land(x, y) or sky(x, y)


def luminance(c):
    return 0.30 * c[0] + 0.55 * c[1] + 0.15 * c[2]


# Water shows light as blue: dark to light blue to pale cyan.
WATER_RAMP = [(0.0, (0.0, 0.0, 0.05)), (0.25, (0.0, 0.0, 0.45)), (0.5, (0.2, 0.2, 0.85)),
              (0.8, (0.5, 0.9, 1.0)), (1.0, (1.0, 1.0, 1.0))]


def water(x, y):
    depth = (y - SHORE) / (HEIGHT - SHORE)
    row = int(y) // SUB_Y
    # the mirror image, each row shifted sideways by the ripples, seen as brightness only and
    # smeared along the row as moving water does
    shift = 1.2 * math.sin(row * 1.7) * (0.4 + depth)
    mirror_y = 2 * SHORE - y + 1
    light = 0.0
    for dx in (-0.75, 0.0, 0.75):
        sx = x + shift + dx
        if moon_distance(sx, mirror_y) < 2.4:
            light += luminance(ramp(SKY, mirror_y / SHORE))
        else:
            light += luminance(scene_above(sx, mirror_y))
    light = light / 3 * (0.85 - 0.45 * depth)
    light += 0.16 * (1 - depth)  # the lake holds the sky's light near the far bank
    if row % 3 == 0:
        light *= 0.8  # ripple troughs
    # a glow under the moon, narrow at the far bank and widening towards the viewer
    off = abs(x - MOON[0]) / (1.5 + (y - SHORE) * 0.20)
    if off < 1.0:
        light += 0.25 * (1 - off * off)
    return ramp(WATER_RAMP, light)


def scene(x, y):
    if y < SHORE:
        return scene_above(x, y)
    return water(x, y)


# --- from light to character cells ----------------------------------------------------------

WEIGHT = (0.30, 0.50, 0.20)


def distance(a, b):
    return sum(w * (p - q) ** 2 for w, p, q in zip(WEIGHT, a, b))


def nearest(samples, colours, keep):
    scored = sorted(colours,
                    key=lambda c: min(distance(s, EGA[c]) for s in samples))
    return scored[:keep]


ALL_FOREGROUNDS, ALL_BACKGROUNDS = list(range(16)), list(range(8))
# The lake keeps to its own colours, so that no stray hue creeps into the blue.
WATER_FOREGROUNDS = [BLACK, BLUE, CYAN, GREY, DARK_GREY, LIGHT_BLUE, LIGHT_CYAN, WHITE]
WATER_BACKGROUNDS = [BLACK, BLUE, CYAN]


def best_cell(samples, foregrounds, backgrounds):
    """samples: [top-left, top-right, bottom-left, bottom-right] light."""
    best = None
    for fg in nearest(samples, foregrounds, 6):
        for bg in nearest(samples, backgrounds, 4):
            f, b = EGA[fg], EGA[bg]
            options = [
                (ord(' '), (b, b, b, b), 0.0),
                (FULL, (f, f, f, f), 0.0),
                (UPPER, (f, f, b, b), 0.0),
                (LOWER, (b, b, f, f), 0.0),
                (LEFT, (f, b, f, b), 0.004),
                (RIGHT, (b, f, b, f), 0.004),
            ]
            for shade, cover in SHADE_COVER.items():
                m = lerp(b, f, cover)
                options.append((shade, (m, m, m, m), 0.010))  # shades only where they help
            for ch, looks, bias in options:
                err = bias + sum(distance(s, l) for s, l in zip(samples, looks))
                if best is None or err < best[0]:
                    best = (err, ch, fg, bg)
    return best[1], best[2] | (best[3] << 4)


def quantise():
    cells = []
    for row in range(ROWS):
        line = []
        for col in range(COLUMNS):
            samples = []
            for sy in range(SUB_Y):
                for sx in range(SUB_X):
                    samples.append(scene(col + (sx + 0.5) / SUB_X, row * SUB_Y + sy + 0.5))
            if row * SUB_Y >= SHORE:
                line.append(best_cell(samples, WATER_FOREGROUNDS, WATER_BACKGROUNDS))
            else:
                line.append(best_cell(samples, ALL_FOREGROUNDS, ALL_BACKGROUNDS))
        cells.append(line)
    return cells


# --- hand-placed details ----------------------------------------------------------------------

# The logo in half-block pixels: '#' lit, '.' empty, 6 wide per letter, 10 half-rows high.
LOGO = [
    "..............................",
    "..............................",
    ".####.#...#..###..#.##..####..",
    "#...#.#...#.#...#.##..#.#...#.",
    "#...#.#...#.#####.#.....#...#.",
    "#...#.#...#.#.....#.....#...#.",
    ".####..####..###..#.....#...#.",
    "....#.........................",
    "....##........................",
    "..............................",
]
LOGO_COLOURS = [WHITE, WHITE, WHITE, LIGHT_CYAN, LIGHT_CYAN, CYAN, CYAN, CYAN, LIGHT_BLUE, BLUE]
LOGO_AT = (3, 1)  # column, row of its top-left cell


def draw_logo(cells):
    x0, r0 = LOGO_AT
    width = len(LOGO[0])
    for r in range(len(LOGO) // 2):
        for c in range(width):
            top = LOGO[2 * r][c] == '#'
            bottom = LOGO[2 * r + 1][c] == '#'
            # shadow one column right, one half-row down
            top_shadow = c > 0 and 2 * r - 1 >= 0 and LOGO[2 * r - 1][c - 1] == '#'
            bottom_shadow = c > 0 and LOGO[2 * r][c - 1] == '#'
            tc = LOGO_COLOURS[2 * r] if top else (DARK_GREY if top_shadow else None)
            bc = LOGO_COLOURS[2 * r + 1] if bottom else (DARK_GREY if bottom_shadow else None)
            if tc is None and bc is None:
                continue
            ch, attr = cells[r0 + r][x0 + c]
            bg = attr >> 4
            if tc is not None and bc is not None:
                if tc == bc:
                    cells[r0 + r][x0 + c] = (FULL, tc | (bg << 4))
                elif bc < 8:
                    cells[r0 + r][x0 + c] = (UPPER, tc | (bc << 4))
                else:
                    cells[r0 + r][x0 + c] = (LOWER, bc | ((tc & 7) << 4))
            elif tc is not None:
                cells[r0 + r][x0 + c] = (UPPER, tc | (bg << 4))
            else:
                cells[r0 + r][x0 + c] = (LOWER, bc | (bg << 4))
    text = "a night over the mere"
    for i, ch in enumerate(text):
        cells[r0 + 5][x0 + 6 + i] = (ord(ch), GREY | (cells[r0 + 5][x0 + 6 + i][1] & 0x70))


def is_plain_sky(cells, row, col):
    ch, attr = cells[row][col]
    return ch == ord(' ') or (ch in (LIGHT, MEDIUM) and (attr & 0x0F) in (BLUE, BLACK, MAGENTA))


def scatter_stars(cells):
    rnd = random.Random(1994)
    x0, r0 = LOGO_AT
    kinds = [(0xFA, GREY), (0xFA, DARK_GREY), (ord('.'), WHITE), (0xF9, LIGHT_CYAN),
             (ord('+'), WHITE), (0xFA, LIGHT_BLUE), (ord('*'), YELLOW), (0xF9, WHITE)]
    for _ in range(260):
        col = rnd.randrange(COLUMNS)
        row = int(rnd.random() ** 1.4 * 26)
        if row * SUB_Y + 1 >= far_ridge(col + 0.5)[0] - 1 or land(col + 0.5, row * SUB_Y + 1):
            continue
        if moon_distance(col + 0.5, row * SUB_Y + 1) < 2.6:
            continue
        if x0 - 1 <= col <= x0 + 31 and r0 - 1 <= row <= r0 + 6:
            continue
        if not is_plain_sky(cells, row, col):
            continue
        ch, fg = kinds[rnd.randrange(len(kinds))]
        if row > 16 and fg == DARK_GREY:
            fg = GREY
        cells[row][col] = (ch, fg | (cells[row][col][1] & 0x70))


def ripples(cells):
    """Glints on the moon's path, broken into dashes, and faint ripple marks elsewhere."""
    rnd = random.Random(64)
    first_row = SHORE // SUB_Y + 1
    for row in range(first_row, ROWS):
        depth = (row - first_row) / (ROWS - first_row)
        spread = 1.0 + 9.0 * depth
        for _ in range(2 + int(3 * depth)):
            centre = MOON[0] + rnd.gauss(0, spread * 0.45)
            length = rnd.randint(1, 2 + int(4 * depth))
            for col in range(int(centre - length / 2), int(centre + length / 2) + 1):
                if not 0 <= col < COLUMNS:
                    continue
                near = abs(col + 0.5 - MOON[0]) / spread
                fg = WHITE if near < 0.35 else YELLOW if near < 0.7 else LIGHT_CYAN
                bg = (cells[row][col][1] >> 4) & 7
                glyph = 0xC4 if depth > 0.15 else 0xDC
                cells[row][col] = (glyph, fg | (bg << 4))
        for col in range(COLUMNS):
            ch, attr = cells[row][col]
            if ch == ord(' ') and abs(col - MOON[0]) > spread and rnd.random() < 0.035:
                bg = (attr >> 4) & 7
                fg = CYAN if bg == BLUE else BLUE
                cells[row][col] = (ord('~') if rnd.random() < 0.6 else 0xF7, fg | (bg << 4))


def signature(cells):
    text = "quern . nocturne . 80x64"
    row = ROWS - 1
    start = COLUMNS - len(text) - 2
    for i, ch in enumerate(text):
        bg = (cells[row][start + i][1] >> 4) & 7
        cells[row][start + i] = (ord(ch), DARK_GREY | (bg << 4))


# --- ANSI output ------------------------------------------------------------------------------

PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(attr):
    fg, bg = attr & 0x0F, (attr >> 4) & 0x07
    parts = ["0"]
    if fg & 8:
        parts.append("1")
    parts.append(str(30 + PC_TO_ANSI[fg & 7]))
    parts.append(str(40 + PC_TO_ANSI[bg]))
    return "\x1b[" + ";".join(parts) + "m"


def sauce(title, author, group):
    def field(text, n):
        return text.encode("cp437")[:n].ljust(n, b" ")

    record = b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20)
    record += b"19940602"  # date CCYYMMDD
    record += bytes(4)  # file size, filled below
    record += bytes([1, 1])  # character art, ANSi
    record += COLUMNS.to_bytes(2, "little") + ROWS.to_bytes(2, "little")
    record += bytes(4)  # TInfo3, TInfo4
    record += bytes([0, 0])  # no comments, no flags
    record += field("IBM VGA", 22).replace(b" ", b"\0")
    assert len(record) == 128
    return record


def write_ansi(cells, path):
    out = bytearray(b"\x1b[0m")
    for line in cells:
        current = None
        for ch, attr in line:
            if attr != current:
                out += sgr(attr).encode("ascii")
                current = attr
            out.append(ch)
        # 80 characters fill the row: the wrap moves to the next, no line end needed
    out += b"\x1b[0m"
    size = len(out)
    out.append(0x1A)
    record = bytearray(sauce("Nocturne", "quern", "quern"))
    record[90:94] = size.to_bytes(4, "little")
    out += record
    with open(path, "wb") as f:
        f.write(out)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "picture.ans"
    cells = quantise()
    scatter_stars(cells)
    ripples(cells)
    draw_logo(cells)
    signature(cells)
    write_ansi(cells, path)


if __name__ == "__main__":
    main()
