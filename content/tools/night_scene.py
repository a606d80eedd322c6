"""The release's one landscape: Harrow Beck at night, painted pixel by pixel at half-block
resolution in flat VGA colours. A black sky that turns to blue through two rows of shade,
the moon as a round disc with its halo, two ranges of hills and the pines on the bank with
the moon's light on their rims, the mill with its lit windows, its wheel and the race that
feeds it, and the beck below, which mirrors all of it, broken by ripple lines, with the
moon's path of glitter down the middle. Used by the intro's screens and the scroller's tall
picture, each with its own framing. All coordinates here are pixels: x across (one a text
column), y down (two a text row).
"""
import math
import random

from art_kit import (BLACK, BLUE, BROWN, DARK_GREY, GREY, LIGHT_BLUE, WHITE, YELLOW, attr)

# What the water gives back of each colour: a step darker, the warm lights staying warm.
MIRRORED = {BLACK: BLACK, BLUE: BLUE, DARK_GREY: BLACK, GREY: BLUE, WHITE: GREY,
            YELLOW: BROWN, BROWN: BLACK, LIGHT_BLUE: BLUE}


def ridge(x, base, height, waves):
    return base - height * sum(a * math.sin(x * f + ph) for a, f, ph in waves)


def paint_sky(p, blue_from, horizon):
    """Black overhead, blue towards the hills: the two meet through one row of light shade
    and one of half shade, the only dithered cells of the sky."""
    row = blue_from // 2
    p.rows_fill(0, 2 * row, BLACK)
    p.rows_fill(2 * row, 2 * (row + 2), BLACK)
    p.shade_rows[row] = (0xB0, BLUE, BLACK)
    p.shade_rows[row + 1] = (0xB1, BLUE, BLACK)
    p.rows_fill(2 * (row + 2), horizon, BLUE)


def paint_moon(p, cx, cy, r, light_from_left):
    """A round disc, white where the light falls and light grey on the limb turned away,
    a ring of blue halo round it."""
    for y in range(int(cy - r) - 3, int(cy + r) + 3):
        for x in range(int(cx - r) - 3, int(cx + r) + 3):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= r:
                lit_x = cx - r * 0.35 if light_from_left else cx + r * 0.35
                lit = math.hypot(x + 0.5 - lit_x, y + 0.5 - (cy - r * 0.2)) <= r * 0.95
                p.set(x, y, WHITE if lit else GREY)
            elif d <= r + 1.0 and p.get(x, y) == BLACK:
                p.set(x, y, BLUE)


def rim_on_top(p, heights, colour, moon_x):
    """The moon's light along a ridge: the top pixel of the slopes that face the moon and of
    the crests, none on the slopes turned away."""
    for x, top in enumerate(heights):
        before = heights[max(0, x - 1)]
        after = heights[min(len(heights) - 1, x + 1)]
        towards, away = (before, after) if moon_x < x else (after, before)
        if towards <= top <= away:
            p.set(x, top, colour)
            if away - towards >= 2:
                p.set(x, top + 1, colour)


def paint_land(p, horizon, hills, moon_x, clear=None, behind_mill=None):
    w = p.w
    far_waves = [(0.7, 0.11, 0.4), (0.35, 0.27, 2.1), (0.12, 0.61, 0.3)]
    far = [int(ridge(x, horizon - 3 - 3 * hills, 5 * hills, far_waves)) for x in range(w)]
    for x, top in enumerate(far):
        for y in range(top, horizon):
            p.set(x, y, DARK_GREY)
    rim_on_top(p, far, GREY, moon_x)
    near_waves = [(0.6, 0.19, 1.3), (0.4, 0.43, 0.2)]
    near = [int(ridge(x, horizon - 2, 2.5 * hills, near_waves)) for x in range(w)]
    if behind_mill:
        # A dark shoulder of the bank behind the mill, so its walls stand against land.
        x0, x1, top = behind_mill
        for x in range(max(0, int(x0)), min(w, int(x1))):
            edge = min(x - x0, x1 - x)
            near[x] = min(near[x], int(top + max(0, 4 - edge)))
    for x, top in enumerate(near):
        for y in range(top, horizon):
            p.set(x, y, BLACK)
    # Pines on the near bank, pinned so every build draws the same trees: black cones, their
    # edge towards the moon caught in grey.
    rng = random.Random(horizon * 100 + w)
    x = 2 + rng.random() * 3
    while x < w - 1:
        if clear is None or not (clear[0] <= x <= clear[1]):
            base = near[int(x)] + 1
            height = int(4 + rng.random() * 5 * max(0.6, hills / 1.2))
            for dy in range(height):
                # Tiers of branches: each widens, then steps back in.
                half = dy * 0.28 + (dy % 3) * 0.25
                y = base - height + dy
                for px in range(round(x - half), round(x + half) + 1):
                    p.set(px, y, BLACK)
                edge = round(x - half) if moon_x < x else round(x + half)
                if dy > 1:
                    p.set(edge, y, BLUE)
        x += 3 + rng.random() * 6


SMALL_WHEEL = ["  bbb  ",
               " bkbkb ",
               "bkkbkkb",
               "bbbgbbb",
               "bkkbkkb",
               " bkbkb ",
               "  bbb  "]


def paint_mill(p, x0, foot, k, moon_x):
    """The mill: a long wall in shadow, its gable end lit by the moon, a pitched roof whose
    verge catches the light, a chimney, warm windows, the door, and at the far end the
    overshot wheel fed by its race on trestles. `k` scales it; drawn facing the moon."""
    span = (-13, 18)
    flip = moon_x < x0 + 7 * k

    def X(dx):
        return x0 + ((span[0] + span[1] - dx) if flip else dx) * k

    def Y(dy):
        return foot + dy * k

    def poly(points, colour):
        p.polygon([(X(a), Y(b)) for a, b in points], colour)

    def line(a, b, c, d, colour):
        p.line(X(a), Y(b), X(c), Y(d), colour)

    def rect(a, b, c, d, colour):
        xa, xb = sorted((X(a), X(c)))
        p.rect(xa, Y(b), xb, Y(d), colour)

    def window(dx, dy, colour):
        # A pane fills whole cells, so it never shares one with the wall's own bright colour.
        xa, xb = sorted((X(dx), X(dx + 1)))
        y = int(Y(dy)) // 2 * 2
        p.rect(xa, y, xb, y + 2 * max(1, round(k)), colour)

    poly([(3, -11), (12, -11), (12, 0), (3, 0)], DARK_GREY)  # the long wall, half in shadow
    poly([(12, -11), (17, -11), (17, 0), (12, 0)], GREY)  # the gable end, full in the moon
    poly([(11.8, -11), (17.2, -11), (14.5, -17)], GREY)
    poly([(2.4, -11), (12, -11), (14.5, -17), (5, -17)], BLACK)  # the roof
    poly([(7, -20), (8.6, -20), (8.6, -16), (7, -16)], BLACK)  # the chimney
    line(7, -20, 8.6, -20, DARK_GREY)
    line(12, -11, 14.5, -17, WHITE)  # the verge, in the moonlight
    line(5, -17, 14.5, -17, DARK_GREY)  # the ridge
    window(5, -8, YELLOW)
    window(9, -8, YELLOW)
    window(5, -4, BROWN)
    window(14, -8, YELLOW)
    rect(8.5, -4, 10.5, 0, BROWN)  # the door, a fire's glow behind it
    # The race: a trough on two trestles bringing the water over the wheel's crown.
    line(-13, -11, 0.5, -11, BROWN)
    line(-13, -12, 0.5, -12, LIGHT_BLUE)
    for post in (-11, -6):
        line(post, -11, post, 0, BROWN)
    line(1, -11, 1.5, -10, LIGHT_BLUE)
    # The wheel: a round rim, spokes and a hub, dark between them. Small, it is set pixel by
    # pixel, where a drawn circle would close up into a blot.
    cx, cy, r = X(-0.5), Y(-4.5), 3.8 * k
    # Where the wheel dips its paddles the beck is white; the water is painted later.
    p.foam = [(round(cx + dx * k), foot + dy) for dx, dy in
              ((-3, 0), (-2, 0), (-1, 0), (1, 0), (2, 0), (3, 0), (-2, 1), (0, 1), (2, 1),
               (4, 1), (-1, 2), (3, 2))]
    if k < 1.5:
        for dy, row in enumerate(SMALL_WHEEL):
            for dx, key in enumerate(row):
                if key != " ":
                    p.set(round(cx) - 3 + dx, round(cy) - 3 + dy,
                          {"b": BROWN, "k": BLACK, "g": GREY}[key])
        return
    p.disc(cx, cy, r + 0.5, BLACK)
    for y in range(int(cy - r) - 2, int(cy + r) + 3):
        for x in range(int(cx - r) - 2, int(cx + r) + 3):
            if abs(math.hypot(x + 0.5 - cx, y + 0.5 - cy) - r) <= 0.55:
                p.set(x, y, BROWN)
    spokes = 4 if k < 2 else 8
    for i in range(spokes):
        a = i * 2 * math.pi / spokes + 0.3
        p.line(cx, cy, cx + math.cos(a) * r, cy + math.sin(a) * r, BROWN)
    p.set(cx, cy, GREY)


def paint_water(p, horizon, water_to, moon_x, moon_r, seed):
    """The beck: the scene above mirrored a step darker, each pixel row nudged sideways by a
    pinned ripple, with lines of lighter water across it that thin and spread out towards the
    near side, and the moon's path of short bright strokes."""
    rng = random.Random(seed)
    above = [row[:] for row in p.px]
    for y in range(horizon, min(water_to, p.h)):
        source = horizon - 1 - (y - horizon)
        shift = (0, 1, 0, -1)[(y - horizon) // 2 % 4] if y - horizon > 3 else 0
        for x in range(p.w):
            sx = min(p.w - 1, max(0, x + shift))
            colour = MIRRORED.get(above[source][sx], BLUE) if source >= 0 else BLACK
            p.set(x, y, colour)
    # The water's edge, a thin line of light where the bank's dark meets its mirror.
    for x in range(p.w):
        if p.get(x, horizon) == BLACK:
            p.set(x, horizon, BLUE)
    y, gap = horizon + 3, 2.5
    while y < min(water_to, p.h):
        x = rng.random() * 6
        while x < p.w:
            run = 2 + rng.random() * (2 + (y - horizon) * 0.25)
            for px in range(int(x), int(x + run)):
                under = p.get(px, int(y))
                if under == BLACK:
                    p.set(px, y, BLUE)
                elif under == BLUE:
                    p.set(px, y, LIGHT_BLUE)
            x += run + 4 + rng.random() * 12
        gap += 0.5
        y += int(gap)
    for i, (x, y) in enumerate(getattr(p, "foam", ())):
        p.set(x, y, WHITE if i < 6 else LIGHT_BLUE)
    y = horizon + 1
    while y < min(water_to, p.h):
        depth = y - horizon
        half = moon_r * (0.1 + depth * 0.02) * (0.5 + rng.random() * 0.8)
        mid = moon_x + (rng.random() - 0.5) * (1 + depth * 0.15)
        colour = WHITE if depth < 8 or rng.random() < 0.4 else GREY
        for px in range(round(mid - half), round(mid + half) + 1):
            p.set(px, y, colour)
        y += 2 if depth < 10 else 3


def paint(p, horizon, moon, mill=None, water_to=None, hills=1.0, blue_from=None):
    """`horizon`: the pixel row where land meets water; `moon`: (x, y, radius) in pixels;
    `mill`: (x of its long wall's corner, pixel row of its foot, scale) or None; `hills`:
    their height; `blue_from`: the pixel row where the sky's blue begins."""
    water_to = p.h if water_to is None else water_to
    blue_from = horizon * 2 // 5 if blue_from is None else blue_from
    paint_sky(p, blue_from, horizon)
    mx, my, mr = moon
    paint_moon(p, mx, my, mr, light_from_left=mx > p.w / 2)
    clear = behind = None
    if mill:
        x0, foot, k = mill
        clear = (x0 - 14 * k, x0 + 19 * k)
        behind = (x0 - 2 * k, x0 + 20 * k, foot - 10 * k)
    paint_land(p, horizon, hills, mx, clear, behind)
    if mill:
        paint_mill(p, mill[0], mill[1], mill[2], mx)
    paint_water(p, horizon, water_to, mx, mr, seed=horizon * 7 + p.w)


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
            if kind < 0.4:
                star(c, x, y, "·", GREY if y < rows // 2 else DARK_GREY)
            elif kind < 0.52:
                star(c, x, y, ".", GREY)
            elif kind < 0.62:
                star(c, x, y, "'", DARK_GREY if y < rows // 2 else LIGHT_BLUE)
            elif kind < 0.75:
                star(c, x, y, "·", LIGHT_BLUE)
            elif kind < 0.92:
                star(c, x, y, "∙", WHITE)
            elif kind < 0.98:
                star(c, x, y, "*", WHITE)
            else:
                star(c, x, y, "☼", YELLOW if kind > 0.99 else WHITE)


