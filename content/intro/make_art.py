#!/usr/bin/env python3
"""Draws the six screen images of the intro's show as .ans files with SAUCE records.

    title.ans     80x25  the first screen: the logo over the valley at night
    backdrop.ans  80x23  behind the scenes: the mill at Harrow Beck under the moon
    window_a.ans  12x19  the fixed banner: the name and a hand quern
    window_b.ans  23x21  the sliding credits window
    window_c.ans  25x21  the greetings window (its right part lies under window A)
    closing.ans   80x25  the last screen, left on the display

The scenes are painted pixel by pixel at half-block resolution in flat colours
(night_scene.py) and finished with hand-set cells: the logo, the letters and the stars.

Usage: make_art.py CELLIFY [output folder]

CELLIFY is the converter for painted pictures; the pieces drawn today need none of it, but
the build hands it to every painter alike.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

from art_kit import (BLACK, BLUE, BROWN, CYAN, DARK_GREY, GREEN, GREY, LIGHT_BLUE,  # noqa: E402
                     LIGHT_CYAN, LIGHT_GREEN, MAGENTA, PINK, WHITE, YEAR, Cells,
                     attr, write_ans)
from pixel_canvas import Canvas  # noqa: E402
import night_scene  # noqa: E402
from logo import draw_logo  # noqa: E402


def title(_):
    p = Canvas(80, 25)
    # The mill small at the left, under the logo and clear of the words.
    night_scene.paint(p, horizon=39, moon=(74, 9, 4), mill=(10, 39, 0.7), hills=0.5, blue_from=20)
    c = p.cells()
    night_scene.stars(c, seed=1624, rows=14, density=0.03,
                      keep_clear=[(8, 1, 72, 10), (64, 8, 79, 13), (0, 9, 24, 20)])
    draw_logo(c, 16, 3)
    c.centre(13, "a text-mode art release for the PC", attr(GREY, c.sky_background(40, 13)))
    c.centre(15, "music · a story · a tall picture", attr(LIGHT_CYAN, c.sky_background(40, 15)))
    c.centre(23, "quern · %d" % YEAR, attr(CYAN, c.sky_background(40, 23)))
    return c


def backdrop(_):
    p = Canvas(80, 23)
    night_scene.paint(p, horizon=33, moon=(70, 6, 4), mill=(72.5, 33, 0.8), hills=1.0,
                      blue_from=14)
    c = p.cells()
    night_scene.stars(c, seed=3071, rows=12, density=0.035, keep_clear=[(60, 0, 80, 6)])
    return c


# A hand quern from the side, pixel by pixel at half-block resolution: the runner stone
# lit from above with the eye where the grain goes in, its handle, the wider nether stone
# and the shadow both cast on the table.
HAND_QUERN = [
    "       b  ",
    "       b  ",
    "  wwwwwb  ",
    " wwwkwwww ",
    " gggggggg ",
    " dddddddd ",
    "gggggggggg",
    "gggggggggg",
    "dddddddddd",
    " kkkkkkkk ",
]


def window_a(_):
    c = Cells(12, 19, " ", attr(WHITE, MAGENTA))
    frame = attr(PINK, MAGENTA)
    c.box(0, 0, 12, 19, frame)
    for i, letter in enumerate("QUERN"):
        c.centre(2 + 2 * i, letter, attr(WHITE, MAGENTA))
    c.pixels(1, 12, HAND_QUERN, {"w": WHITE, "g": GREY, "d": DARK_GREY, "k": BLACK,
                                 "b": BROWN})
    return c


def window_b(_):
    # Read while the window holds and slides: a second and a half, so few and short lines.
    c = Cells(23, 21, " ", attr(WHITE, BLUE))
    c.box(0, 0, 23, 21, attr(LIGHT_BLUE, BLUE), double=True)
    c.centre(0, "╡ credits ╞", attr(WHITE, BLUE))
    lines = [
        (6, "code · music · art", LIGHT_CYAN),
        (9, "by the quern", WHITE),
        (10, "developers", WHITE),
    ]
    for row, text, colour in lines:
        c.centre(row, text, attr(colour, BLUE), 0, 22)
    c.centre(14, "▄▀▄▀▄▀▄", attr(LIGHT_BLUE, BLUE), 0, 22)
    return c


def window_c(_):
    # Shown for a third of a second before the fade: one greeting, large enough to catch.
    c = Cells(25, 21, " ", attr(WHITE, GREEN))
    c.box(0, 0, 25, 21, attr(LIGHT_GREEN, GREEN), double=True)
    # Columns 17 and up lie under window A: the words keep to the left of them.
    c.put(2, 0, "╡ greets ╞", attr(WHITE, GREEN))
    c.centre(9, "to every", attr(LIGHT_GREEN, GREEN), 0, 17)
    c.centre(11, "SYSOP", attr(WHITE, GREEN), 0, 17)
    return c


def closing(_):
    p = Canvas(80, 25)
    night_scene.paint(p, horizon=41, moon=(10, 8, 4), mill=(68, 41, 1), hills=0.5,
                      blue_from=18)
    c = p.cells()
    night_scene.stars(c, seed=1991, rows=15, density=0.03, keep_clear=[(4, 0, 22, 7), (14, 2, 66, 16)])
    draw_logo(c, 16, 2)
    c.centre(11, "thanks for watching", attr(WHITE, c.sky_background(40, 11)))
    c.centre(12, "made by the quern developers", attr(GREY, c.sky_background(40, 12)))
    c.centre(13, "with tools of their own", attr(GREY, c.sky_background(40, 13)))
    c.centre(15, "read the story in storyview", attr(LIGHT_CYAN, c.sky_background(40, 15)))
    c.centre(16, "climb the picture in scroller", attr(LIGHT_CYAN, c.sky_background(40, 16)))
    # The name sits on the water, as on the title, clear of the hills' trees.
    c.centre(23, "quern · %d" % YEAR, attr(CYAN, c.sky_background(40, 23)))
    return c


IMAGES = {
    "title.ans": (title, "quern intro: title"),
    "backdrop.ans": (backdrop, "quern intro: the mill by night"),
    "window_a.ans": (window_a, "quern intro: banner"),
    "window_b.ans": (window_b, "quern intro: credits"),
    "window_c.ans": (window_c, "quern intro: greetings"),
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
