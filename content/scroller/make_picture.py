#!/usr/bin/env python3
"""Composes the scroller's tall picture: Harrow Beck seen close on a clear night, 80 columns
by 64 rows. The logo hangs in the dark at the top; further down the moon, the hills and the
mill with its lit window; the beck mirrors it all at the foot, where the keys are named.

The scene is painted pixel by pixel at half-block resolution in flat colours
(../tools/night_scene.py); the logo, stars and words are hand-set on top. The .ans is what
the build reads and what an ANSI editor opens.

usage: make_picture.py CELLIFY [OUTPUT.ans]   (CELLIFY, the converter, is not needed here)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

from art_kit import CYAN, LIGHT_CYAN, WHITE, YEAR, attr, write_ans  # noqa: E402
import night_scene  # noqa: E402
from pixel_canvas import Canvas  # noqa: E402
from logo import draw_logo  # noqa: E402

COLUMNS, ROWS = 80, 64
HORIZON = 46


def picture(_):
    p = Canvas(COLUMNS, ROWS)
    night_scene.paint(p, horizon=2 * HORIZON, moon=(62, 28, 6), mill=(10, 2 * HORIZON, 2),
                      hills=2.2, blue_from=44)
    c = p.cells()
    night_scene.stars(c, seed=6402, rows=38, density=0.045,
                      keep_clear=[(14, 1, 67, 10), (52, 10, 74, 25)])
    draw_logo(c, 15, 2)
    c.centre(10, "harrow beck by night", attr(LIGHT_CYAN, 0))
    c.centre(60, "quern · %d" % YEAR, attr(WHITE, c.grid[60][40][1] >> 4 & 7))
    c.centre(62, "↑ ↓  PgUp PgDn  Home End  ·  Esc leaves", attr(CYAN, c.grid[62][40][1] >> 4 & 7))
    return c


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "picture.ans")
    write_ans(out, picture(sys.argv[1]), "quern scroller: harrow beck %d" % YEAR)


if __name__ == "__main__":
    main()
