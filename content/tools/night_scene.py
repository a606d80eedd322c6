"""The release's one landscape: Harrow Beck at night. A sky that deepens towards the top,
the moon and its halo, two ranges of hills, the mill with its wheel on the near bank, and
the beck below, which mirrors all of it in broken ripples. Used by the intro's screens and
the scroller's tall picture, each with its own framing.
"""
import math
import random

from PIL import Image, ImageChops

from art_kit import (BLACK, BLUE, BROWN, DARK_GREY, GREY, LIGHT_BLUE, WHITE, YELLOW, attr)

# The night's colours keep to the line from black to blue, so that the shades between them
# mix the two VGA colours the sky is made of and nothing else.
SKY_TOP = (0, 0, 0)
SKY_LOW = (0, 0, 105)
HAZE = (0, 0, 150)
FAR_HILLS = (0, 0, 52)
NEAR_LAND = (0, 0, 0)
SILHOUETTE = (0, 0, 0)
MOON = (255, 255, 245)
MOON_SHADE = (170, 170, 180)
MOON_HALO = (0, 0, 120)

# On the screen a cell is about 2.4 times as tall as it is wide.
CELL_ASPECT = 2.4


def ridge(x, base, height, waves):
    return base - height * sum(a * math.sin(x * f + ph) for a, f, ph in waves)


def paint(p, horizon, moon, mill, water_to, hills, sky_top=0.0, mill_scale=1.0, dark=0.25):
    """`horizon`: the row where land meets water; `moon`: (column, row, radius in columns);
    `mill`: (column of its left wall, row of its foot) or None; `hills`: their height;
    `dark`: the share of the sky from the top that stays black, where the stars are."""
    p.gradient(sky_top, horizon, [(0, SKY_TOP), (dark, SKY_TOP), (0.75, SKY_LOW), (1, HAZE)])
    mx, my, mr = moon
    p.glow(mx, my, mr * 3.2, MOON_HALO, 0.55)
    # The disc in the shade's colour, then its lit face a little up and to the left: the
    # limb away from the light darkens as a sphere's does.
    p.ellipse(mx, my, mr, mr / CELL_ASPECT, MOON_SHADE)
    p.ellipse(mx - mr * 0.12, my - mr * 0.12 / CELL_ASPECT, mr * 0.86, mr * 0.86 / CELL_ASPECT,
              MOON)

    sky = p.image.copy()
    w = p.columns
    far = [(x / 2, ridge(x / 2, horizon - 1.2, 2.6 * hills,
                         [(0.7, 0.11, 0.4), (0.35, 0.27, 2.1), (0.12, 0.61, 0.3)]))
           for x in range(0, 2 * w + 1)]
    p.polygon(far + [(w, horizon), (0, horizon)], FAR_HILLS)
    near = [(x / 2, ridge(x / 2, horizon - 0.2, 1.2 * hills,
                          [(0.6, 0.19, 1.3), (0.4, 0.43, 0.2)]))
            for x in range(0, 2 * w + 1)]
    p.polygon(near + [(w, horizon), (0, horizon)], NEAR_LAND)
    # Pines along the near bank, pinned so every build draws the same trees.
    rng = random.Random(int(horizon * 100) + w)
    x = 1.0
    while x < w:
        if mill is None or not (mill[0] - 3 * mill_scale < x < mill[0] + 15 * mill_scale):
            top = ridge(x, horizon - 0.2, 1.2 * hills, [(0.6, 0.19, 1.3), (0.4, 0.43, 0.2)])
            h = 1.2 + rng.random() * 1.6
            p.polygon([(x - 0.9, top + 0.3), (x, top - h), (x + 0.9, top + 0.3)], SILHOUETTE)
        x += 2.5 + rng.random() * 5
    if mill:
        paint_mill(p, *mill, mill_scale)
    # Where land stands in front of the sky, no star may shine.
    land = ImageChops.difference(sky, p.image).convert("L").resize((p.columns, p.rows), Image.BOX)
    p.sky_cells = [[land.getpixel((x, y)) < 8 and y < horizon for x in range(p.columns)]
                   for y in range(p.rows)]

    paint_water(p, horizon, water_to, mx, mr)


def paint_mill(p, x0, foot, k=1.0):
    """The mill's silhouette: a tall house with a steep roof and a chimney and a lean-to on
    its right; `k` scales it. Its wheel is hand-set (mill_lights)."""
    class Scaled:
        def rect(self, a, b, c, d, colour):
            p.rect(x0 + a * k, foot + b * k, x0 + c * k, foot + d * k, colour)

        def polygon(self, points, colour):
            p.polygon([(x0 + a * k, foot + b * k) for a, b in points], colour)

        def ellipse(self, cx, cy, rx, ry, colour):
            p.ellipse(x0 + cx * k, foot + cy * k, rx * k, ry * k, colour)

        def line(self, points, colour, width):
            p.line([(x0 + a * k, foot + b * k) for a, b in points], colour, width * k)
    _mill_shape(Scaled(), 0, 0)


def _mill_shape(p, x, foot):
    p.rect(x + 2, foot - 6, x + 11, foot, SILHOUETTE)
    p.polygon([(x + 1.2, foot - 6), (x + 6.5, foot - 9.2), (x + 11.8, foot - 6)], SILHOUETTE)
    p.rect(x + 8.6, foot - 9.4, x + 9.8, foot - 6.5, SILHOUETTE)
    p.polygon([(x + 11, foot - 3.8), (x + 15, foot - 2.2), (x + 15, foot), (x + 11, foot)],
              SILHOUETTE)


def paint_water(p, horizon, water_to, moon_x, moon_r):
    # Small sideways shifts keep the mirrored shapes readable; the light fades with depth.
    def ripple(depth):
        return 0.25 * math.sin(depth * 9.0) + 0.15 * math.sin(depth * 23.0 + 1.3)

    def darken(depth):
        return max(0.4, 0.85 - depth * 0.07)

    p.reflect(horizon, water_to, darken, ripple)
    p.rect(0, horizon - 0.08, p.columns, horizon + 0.06, (2, 2, 10))  # the bank's edge
    # Wind on the water: thin strokes of light, more and longer towards the near side.
    rng = random.Random(int(horizon * 10) + p.columns)
    for _ in range(int(p.columns * (water_to - horizon) * 0.03)):
        y = horizon + 0.5 + rng.random() * (water_to - horizon - 0.5)
        x = rng.random() * p.columns
        half = 1.0 + rng.random() * 2.5 * (y - horizon) / max(1, water_to - horizon)
        p.line([(x - half, y), (x + half, y)], (60, 60, 230), 0.3)
    # The moon's path on the water: short strokes that widen and scatter with distance.
    rng = random.Random(int(moon_x * 10))
    y = horizon + 0.4
    while y < water_to:
        depth = y - horizon
        half = moon_r * (0.3 + depth * 0.06) * (0.5 + rng.random() * 0.6)
        x0 = moon_x + (rng.random() - 0.5) * depth * 0.6
        p.line([(x0 - half, y), (x0 + half, y)], (70, 70, 240), 0.25)
        y += 0.5 + rng.random() * 0.5


def flat_colour(c, x, y):
    """The one colour a cell shows when it shows only one, else None."""
    if not c.inside(x, y):
        return None
    ch, a = c.grid[y][x]
    fg, bg = a & 15, a >> 4 & 7
    if ch == 0x20 or fg == bg:
        return bg
    if ch == 0xDB and fg < 8:
        return fg
    return None


def sky_colour(c, x, y):
    """The colour of open sky at a cell where a star may stand: the cell and the cells around
    it flat and of that one dark colour, so the star's cell cannot show as a box in shading."""
    if not c.sky[y][x]:
        return None
    colour = flat_colour(c, x, y)
    if colour not in (BLACK, BLUE):
        return None
    for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)):
        if c.inside(x + dx, y + dy) and flat_colour(c, x + dx, y + dy) != colour:
            return None
    return colour


def sky_cell(c, x, y):
    return sky_colour(c, x, y) is not None


def star(c, x, y, glyph, fg):
    c.put(x, y, glyph, attr(fg, sky_colour(c, x, y)))


def stars(c, seed, rows, density, keep_clear=()):
    """Stars as single glyphs on the sky's own colour: most faint, a few bright."""
    rng = random.Random(seed)
    for y in range(rows):
        for x in range(c.columns):
            roll = rng.random()
            if roll >= density:
                continue
            if any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in keep_clear):
                continue
            if not sky_cell(c, x, y):
                continue
            kind = roll / density
            if kind < 0.5:
                star(c, x, y, "·", GREY if y < rows // 2 else DARK_GREY)
            elif kind < 0.75:
                star(c, x, y, "·", LIGHT_BLUE)
            elif kind < 0.92:
                star(c, x, y, "∙", WHITE)
            elif kind < 0.98:
                star(c, x, y, "*", WHITE)
            else:
                star(c, x, y, "☼", YELLOW if kind > 0.99 else WHITE)


def mill_lights(c, x, foot, k=1):
    """The lit window, the glow at the door and their reflections, hand-set: steady colours
    on dark backgrounds, so nothing blinks. At this size the wheel is hand-set too: a rim,
    a hub and the dark between them read where painted spokes would blur."""
    if k != 1:
        return big_mill_lights(c, x, foot, k)
    x, foot = int(round(x)), int(round(foot))
    for dy, row in enumerate(["▄▀▀▀▄", "█ ┼ █", "▀▄▄▄▀"]):
        for dx, ch in enumerate(row):
            colour = BROWN if ch == "┼" else DARK_GREY
            c.put(x - 1 + dx, foot - 2 + dy, ch, attr(colour, BLACK))
    c.put(x + 4, foot - 4, "▐█", attr(YELLOW, BLACK))
    c.put(x + 4, foot - 3, "▐█", attr(BROWN, BLACK))
    c.put(x + 8, foot - 2, "▌", attr(BROWN, BLACK))
    c.put(x + 8, foot - 1, "▌", attr(BROWN, BLACK))
    # Mirrored under the bank, broken by the ripples.
    for depth, glyph in ((1, "▒"), (2, "░"), (3, "░")):
        if c.inside(x + 4, foot + depth - 1 + 1):
            y = foot + depth
            if y < c.rows:
                c.put(x + 4 + (depth % 2), y, glyph, attr(YELLOW if depth == 1 else BROWN,
                                                          c.sky_background(x + 4, y)))


BIG_WHEEL = ["  ▄▄▄▄▄  ",
             "▐▀ \\│/ ▀▌",
             "▐ ──┼── ▌",
             "▐▄ /│\\ ▄▌",
             "  ▀▀▀▀▀  "]


def big_mill_lights(c, x, foot, k):
    """The mill seen close: two lit panes with their glazing bars, the door ajar, and the
    wheel at its side, spokes and all."""
    wx0, wy0 = int(round(x + 1.6 * k)) - 4, int(round(foot)) - 5
    for dy, row in enumerate(BIG_WHEEL):
        for dx, ch in enumerate(row):
            if ch != " " or 0 < dx < 8 and 0 < dy < 4:
                c.put(wx0 + dx, wy0 + dy, ch, attr(BROWN if ch in "┼" else DARK_GREY, BLACK))
    wx, wy = int(round(x + 4 * k)), int(round(foot - 4.5 * k))
    for dy, row in enumerate(["▐█│█▌", "▐█│█▌", "▐▀▀▀▌"]):
        colours = [YELLOW, YELLOW, BROWN]
        c.put(wx, wy + dy, row, attr(colours[dy], BLACK))
    c.put(wx, wy + 1, "─", attr(BROWN, BLACK))
    dx, dy = int(round(x + 8.2 * k)), int(round(foot - 2.6 * k))
    for i in range(int(2.6 * k)):
        c.put(dx, dy + i, "▌", attr(BROWN, BLACK))
    for depth in range(1, 5):
        y = int(round(foot)) + depth
        if y < c.rows:
            c.put(wx + depth % 2, y, "▒░"[depth > 2] * 3,
                  attr(YELLOW if depth < 3 else BROWN, c.grid[y][wx][1] >> 4 & 7))
