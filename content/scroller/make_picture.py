#!/usr/bin/env python3
"""Composes the scroller's tall picture: Harrow Beck seen close on a clear night, 80 columns
by 64 rows, something to look at in every screenful. The logo hangs at the top over a
starry sky in bands; below it the moon in its rings of glow, the fells, the mill with its
wheel and lit window standing over the beck, and the beck mirroring it all down to the reeds, where the
keys are named.

The scene is painted by draw_scene.py's painter at high resolution (night_scene.py writes its
lines), converted into cells by cellify, and finished with the logo, stars and words set by
hand. The .ans is what the build reads and what an ANSI editor opens.

usage: make_picture.py CELLIFY [OUTPUT.ans]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

from art_kit import (BLUE, BROWN, CYAN, LIGHT_BLUE, LIGHT_CYAN, WHITE, YEAR,  # noqa: E402
                     YELLOW, Cells, lit_window, moon_disc, paint_scene, ripples, stars,
                     water_lines, water_wheel, wheel_reflection, words,
                     write_ans)
import night_scene as ns  # noqa: E402
from logo import draw_logo  # noqa: E402

COLUMNS, ROWS = 80, 64
W, H = COLUMNS * 4, ROWS * 8
HORIZON = 360  # scene row where the bank meets the beck: text row 45


def picture(cellify):
    # The sky in bands, deepening towards the top, thick with stars.
    lines = ns.sky(W, HORIZON, top="#00002c", mid="#000058", low="#0000a0", haze="#2828d0")
    moon, mill = (236, 176, 22), (10, HORIZON + 6, 1.42)
    lines += ns.moon(*moon)[:1]
    lines += ns.fells(W, HORIZON, 2.2)
    lines += ns.trees([(24, 350, 34, 22), (70, 338, 28, 30), (296, 340, 36, 28)])
    lines += ns.mill(*mill, wheel=False)
    lines += ns.water(HORIZON + 6, w=W, h=H, seed=7)
    lines += ns.bank([(0, 476), (70, 482), (130, 500), (160, 512), (0, 512)])
    lines += ns.bank([(W, 470), (270, 486), (230, 512), (W, 512)])
    lines += ns.reeds(0, 120, 506, 4, 60, 30)
    lines += ns.reeds(236, W, 506, 6, 40, 26)
    # No error diffusion: flat sky and walls come out solid, the gradient in bands.
    c = Cells.from_picture(paint_scene(lines, COLUMNS, ROWS), cellify, diffuse=0, texture=0.2,
                           colours=ns.COLOURS)
    water_row = (HORIZON + 6) // 8
    water_lines(c, water_row + 1, 58)  # the beck in lines of ripples, not a dither
    moon_disc(c, moon[0] / 4, moon[1] / 4, moon[2] / 4 + 1)
    stars(c, seed=6402, rows=40, density=0.09, keep_clear=[(13, 0, 67, 11), (50, 14, 72, 30)])
    cx, cy, r = ns.wheel_of(*mill)
    water_wheel(c, cx, cy, r)
    wheel_reflection(c, cx, r, water_row, 6)
    window = ns.lit_window(*mill)
    lit_window(c, window)
    ripples(c, window[0] - 1, window[2] + 1, water_row, 58, [YELLOW, YELLOW, BROWN, BROWN],
            seed=41, density=0.7)
    ripples(c, round(moon[0] / 4 - 7), round(moon[0] / 4 + 6), water_row + 1, 58,
            [WHITE, LIGHT_BLUE, LIGHT_BLUE, BLUE], seed=43, density=0.45, on="blue")
    draw_logo(c, 14, 1)
    words(c, 9, "harrow beck by night", LIGHT_CYAN)
    words(c, 60, "quern · march %d · art by Teasel" % YEAR, WHITE)
    words(c, 62, "↑ ↓  PgUp PgDn  Home End  ·  Esc leaves", CYAN)
    return c


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "picture.ans")
    write_ans(out, picture(sys.argv[1]), "quern scroller: harrow beck %d" % YEAR)


if __name__ == "__main__":
    main()
