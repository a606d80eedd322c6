#!/usr/bin/env python3
"""Draws the six screen images of the intro's show as .ans files with SAUCE records.

    title.ans     80x25  the first screen: the logo over Harrow Beck at night, the release
    backdrop.ans  80x23  behind the scenes: the mill under the moon, at the right
    window_a.ans  12x19  the fixed window: what quern is
    window_b.ans  23x21  the sliding window: the credits, every handle and role
    window_c.ans  25x21  the window of the last scene: the greets
    closing.ans   80x25  the last screen, left on the display

The scenes are painted by draw_scene.py's painter at high resolution (night_scene.py writes
their lines), converted into cells by cellify and finished with hand-set cells: the logo,
the words and the stars.

Usage: make_art.py CELLIFY [output folder]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

from art_kit import (BLACK, BLUE, BROWN, CYAN, GREEN, GREY, LIGHT_BLUE,  # noqa: E402
                     LIGHT_CYAN, LIGHT_GREEN, WHITE, YELLOW, YEAR, Cells, attr, lit_window,
                     moon_disc, paint_scene, ripples, stars, water_lines, water_wheel, wheel_reflection,
                     words, write_ans)
import night_scene as ns  # noqa: E402
from logo import draw_logo  # noqa: E402

MONTH = "march %d" % YEAR


def night(lines, columns, rows, cellify):
    """A night scene through the converter with no error diffusion: flat sky and wall come
    out as solid cells and the sky's gradient as bands of one shade each, not as speckle."""
    return Cells.from_picture(paint_scene(lines, columns, rows), cellify, diffuse=0,
                              texture=0.2, colours=ns.COLOURS)


def hand_set(c, moon, mill, water_row, last_row):
    """What the converter cannot make, set over its cells: the water's shades as lines of
    ripples, the moon round with its glow, the wheel's spokes, the lit window, and on the
    water the wheel and the lamp's and the moon's light broken into strokes. `moon` is (x, y, r) and `mill` (x, foot, k) in scene pixels."""
    mx, my, mr = moon
    water_lines(c, water_row + 1, last_row)
    moon_disc(c, mx / 4, my / 4, mr / 4 + 1)
    cx, cy, r = ns.wheel_of(*mill)
    water_wheel(c, cx, cy, r)
    wheel_reflection(c, cx, r, water_row, min(4, last_row - water_row))
    window = ns.lit_window(*mill)
    lit_window(c, window)
    ripples(c, window[0] - 1, window[2] + 1, water_row, last_row, [YELLOW, YELLOW, BROWN],
            seed=41, density=0.7)
    ripples(c, round(mx / 4 - 5), round(mx / 4 + 4), water_row + 1, last_row,
            [WHITE, LIGHT_BLUE, LIGHT_BLUE], seed=43, density=0.45, on="blue")


def title(cellify):
    moon, mill = (34, 84, 16), (150, 156, 0.78)
    lines = ns.sky(320, 150) + ns.moon(*moon)[:1]
    lines += ns.fells(320, 150, 0.8)
    lines += ns.trees([(20, 146, 26, 10), (150, 138, 34, 20), (200, 130, 30, 26),
                       (300, 132, 34, 24)])
    lines += ns.mill(*mill, wheel=False)
    lines += ns.water(156)
    lines += ns.bank([(0, 186), (60, 190), (110, 200), (0, 200)])
    lines += ns.reeds(0, 90, 196, 4, 30, 16)
    c = night(lines, 80, 25, cellify)
    hand_set(c, moon, mill, 156 // 8, 22)
    stars(c, seed=1624, rows=12, density=0.06, keep_clear=[(13, 0, 67, 11), (2, 7, 16, 15)])
    draw_logo(c, 14, 1)
    words(c, 8, "a text-mode art release · %s" % MONTH, WHITE)
    words(c, 23, "code Vetch  Knapweed   music Rushlight   art Teasel   words Sallow", LIGHT_CYAN)
    return c


def backdrop(cellify):
    # Windows cover columns 0-63 of rows 1-21 at one time or another: the mill stands in what
    # stays free at the right, the moon at the left, where window B uncovers it as it slides.
    moon, mill = (40, 30, 13), (214, 152, 0.5)
    lines = ns.sky(320, 150) + ns.moon(*moon)[:1]
    lines += ns.fells(320, 150, 1.0)
    lines += ns.trees([(20, 146, 24, 10), (236, 132, 26, 20), (306, 128, 22, 26)])
    lines += ns.mill(*mill, wheel=False)
    lines += ns.water(152, h=184)
    lines += ns.reeds(0, 110, 182, 6, 30, 14)
    c = night(lines, 80, 23, cellify)
    hand_set(c, moon, mill, 152 // 8, 22)
    stars(c, seed=3071, rows=9, density=0.06, keep_clear=[(4, 0, 18, 7)])
    return c


def window_a(_):
    # The fixed window, over the others from column 52: what quern is, in the info line's own
    # words, under a title bar.
    c = Cells(12, 19, " ", attr(WHITE, BROWN))
    c.fill(0, 0, 12, 1, " ", attr(BLACK, GREY))
    c.centre(0, "≡ info ≡", attr(BLACK, GREY))
    text = ["quern is a", "text-mode", "art release:", "an intro, a", "door story,",
            "a mouse", "story and a", "tall", "picture.", "Call the", "board, read",
            "the stories,", "let the", "stone turn."]
    for i, line in enumerate(text):
        colour = YELLOW if i < 3 else WHITE if i < 9 else LIGHT_CYAN
        c.put(0, 2 + i, line, attr(colour, BROWN))
    c.fill(0, 18, 12, 1, "▀", attr(GREY, BLACK))
    c.centre(17, "· %d ·" % YEAR, attr(YELLOW, BROWN))
    return c


CREDITS = [
    ("Vetch", "code", "intro, sound, PC"),
    ("Knapweed", "code", "door & the programs"),
    ("Rushlight", "music", "cp-quern.s3m"),
    ("Teasel", "art", "screens, logo, mill"),
    ("Sallow", "words", "the stories"),
]


def window_b(_):
    # The credits, read while the window holds and slides (about two seconds): each handle in
    # white with its role beside it, what they made below.
    c = Cells(23, 21, " ", attr(WHITE, BLUE))
    c.box(0, 0, 23, 21, attr(LIGHT_BLUE, BLUE), double=True)
    c.centre(0, "╡ credits ╞", attr(WHITE, BLUE))
    for i, (handle, role, made) in enumerate(CREDITS):
        y = 2 + 3 * i
        c.put(2, y, handle, attr(WHITE, BLUE))
        c.put(2 + len(handle), y, " " + "·" * (18 - len(handle) - len(role)) + " ",
              attr(LIGHT_BLUE, BLUE))
        c.put(21 - len(role), y, role, attr(LIGHT_CYAN, BLUE))
        c.put(3, y + 1, made, attr(GREY, BLUE))
    c.centre(18, "quern · %s" % MONTH, attr(YELLOW, BLUE), 0, 23)
    return c


GREETS = ["Hollowmoor", "Sixpence BBS", "the Vellum crew", "Larkspur", "Ninefold",
          "Cinder Row", "Marram", "Owlbarrow BBS"]


def window_c(_):
    # The greets. Columns 17 and up lie under window A: the names keep to the left of them.
    c = Cells(25, 21, " ", attr(WHITE, BLACK))
    c.box(0, 0, 25, 21, attr(GREEN, BLACK), double=True)
    c.put(2, 0, "╡ greets ╞", attr(LIGHT_GREEN, BLACK))
    for i, name in enumerate(GREETS):
        c.put(1, 2 + 2 * i, "∙", attr(GREEN, BLACK))
        c.put(2, 2 + 2 * i, name, attr(WHITE if i % 2 == 0 else LIGHT_GREEN, BLACK))
    return c


def closing(cellify):
    # The mill as large as it stands under the words of rows 9-12: its roof starts on row 13.
    moon, mill = (292, 116, 12), (4, 184, 0.76)
    lines = ns.sky(320, 178) + ns.moon(*moon)[:1]
    lines += ns.fells(320, 178, 0.7)
    lines += ns.trees([(250, 158, 30, 12), (190, 162, 22, 8)])
    lines += ns.mill(*mill, wheel=False)
    lines += ns.water(184)
    lines += ns.bank([(320, 188), (260, 190), (210, 200), (320, 200)])
    lines += ns.reeds(220, 320, 198, 8, 30, 14)
    c = night(lines, 80, 25, cellify)
    hand_set(c, moon, mill, 184 // 8, 24)
    stars(c, seed=1991, rows=14, density=0.06, keep_clear=[(66, 10, 78, 18), (13, 0, 67, 15)])
    draw_logo(c, 14, 1)
    words(c, 9, "thanks for watching", WHITE)
    words(c, 10, "Thanks: to every sysop who kept a node open at night.", GREY)
    words(c, 12, "read the stories in doorstory and storyview · climb the picture in scroller",
          LIGHT_CYAN)
    words(c, 23, "quern · %s" % MONTH, CYAN)
    return c


IMAGES = {
    "title.ans": (title, "quern intro: title"),
    "backdrop.ans": (backdrop, "quern intro: the mill by night"),
    "window_a.ans": (window_a, "quern intro: info"),
    "window_b.ans": (window_b, "quern intro: credits"),
    "window_c.ans": (window_c, "quern intro: greets"),
    "closing.ans": (closing, "quern intro: closing"),
}


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    cellify = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(os.path.abspath(__file__))
    for name, (draw, title_text) in IMAGES.items():
        cells = draw(cellify)
        write_ans(os.path.join(out, name), cells, "%s %d" % (title_text, YEAR))


if __name__ == "__main__":
    main()
