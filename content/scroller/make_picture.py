#!/usr/bin/env python3
"""Composes the scroller's tall picture: Harrow Beck seen close on a clear night, 80 columns
by 64 rows. The logo hangs in the dark at the top; further down the moon, the hills and the
mill with its lit window; the beck mirrors it all at the foot, where the keys are named.

The scene is painted (../tools/night_scene.py) and turned into cells by cellify; the logo,
stars, lit panes and words are hand-set on top. The .ans is what the build reads and what an
ANSI editor opens.

usage: make_picture.py CELLIFY [OUTPUT.ans]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

from art_kit import (CYAN, LIGHT_CYAN, WHITE, YEAR, Painting, attr,  # noqa: E402
                     write_ans)
import night_scene  # noqa: E402
from logo import draw_logo  # noqa: E402

COLUMNS, ROWS = 80, 64
HORIZON = 46


def picture(cellify):
    p = Painting(COLUMNS, ROWS)
    night_scene.paint(p, horizon=HORIZON, moon=(62, 17, 4.5), mill=(10, HORIZON),
                      water_to=ROWS, hills=2.2, mill_scale=2.0, dark=0.45)
    c = p.cells(cellify)
    night_scene.stars(c, seed=6402, rows=38, density=0.045,
                      keep_clear=[(14, 1, 67, 10), (52, 10, 74, 25)])
    night_scene.mill_lights(c, 10, HORIZON, 2.0)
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
