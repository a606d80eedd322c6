#!/usr/bin/env python3
"""Draws what a caller on an ANSI terminal sees while doorstory's local screen shows its
320x200 picture: the same night at Harrow Beck, 80 columns by 23 rows, composed for cells.

The picture itself does not survive 4x9 of its pixels a cell (its wheel is lines one pixel
thin, its sky a fine dither), so the caller gets the scene painted again for the cell grid:
the mill larger, the sky in flat bands that deepen towards the top, the moon with rings of
glow, the roof's far slope a step lighter; converted by cellify without error diffusion, so
flat areas come out solid, and the beck's shades turned into lines of ripples. Over it,
set by hand, what a converter cannot make: the wheel drawn cell by cell, the lit window and
its cross of bars, and their broken reflections in the beck. Nothing but blocks and shades,
which every ANSI terminal draws alike: no stars set as letters.

usage: make_caller_view.py CELLIFY [OUTPUT.ans]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

from art_kit import (BROWN, LIGHT_BLUE, WHITE, YEAR, YELLOW,  # noqa: E402
                     Cells, lit_window, moon_disc, paint_scene, ripples, water_lines, water_wheel,
                     wheel_reflection, write_ans)
import night_scene as ns  # noqa: E402

COLUMNS, ROWS = 80, 23
W, H = COLUMNS * 4, ROWS * 8
MILL_X, FOOT, K = 70, 128, 0.95  # the mill's wheel rim, its foot on the water, its size
MOON = (290, 28, 13)


def wheel_centre():
    cx, cy, r = ns.wheel_of(MILL_X, FOOT, K)
    return cx, cy, r * 30 / 27  # a little larger than the picture's, to read in cells


def scene():
    mx, my, mr = MOON
    lines = ns.sky(W, FOOT, top="#000018", mid="#000058", low="#0000a0", haze="#2020c0")
    lines += ns.moon(mx, my, mr, glow=1.3)[:1]  # its light on the sky; the disc is set by hand
    lines += ns.fells(W, FOOT - 6, 0.9)
    lines += ns.trees([(14, 122, 26, 14)])  # none under the moon: its path lies on open water
    # the wheel is set by hand over the conversion: the painting keeps only its shadow
    # the roof's far slope a step lighter than the picture's: in cells the two slopes would
    # otherwise merge into one black mass against the night sky
    slate = {"#2c2c38": "#4a4a60"}
    for line in ns.mill(MILL_X, FOOT, K, wheel=False):
        words = line.split()
        lines.append(" ".join(slate.get(w, w) for w in words))
    lines += ns.water(FOOT, w=W, h=H)  # the lights on it are set by hand
    lines += ns.bank([(0, 176), (40, 180), (64, 184), (0, 184)])
    return lines


def reflections(c, window):
    """Below the foot, the lamp's light, the moon's and the wheel's come back from the water
    broken into short strokes that thin out as they go down."""
    x0, _, x1, _, _, _ = window
    top = FOOT // 8
    ripples(c, x0 - 1, x1 + 1, top, ROWS - 2, [YELLOW, YELLOW, BROWN, BROWN], seed=41, density=0.7)
    mx = MOON[0] / 4
    ripples(c, round(mx - 6), round(mx + 5), top + 1, ROWS - 1, [WHITE, LIGHT_BLUE, LIGHT_BLUE],
            seed=43, density=0.45)
    cx, _, r = wheel_centre()
    wheel_reflection(c, cx, r, top)


def caller_view(cellify):
    c = Cells.from_picture(paint_scene(scene(), COLUMNS, ROWS), cellify, diffuse=0,
                           texture=0.2, colours=ns.COLOURS)
    water_lines(c, FOOT // 8 + 1, ROWS - 1)
    water_wheel(c, *wheel_centre())
    x0, y0, x1, y1, bx, by = ns.lit_window(MILL_X, FOOT, K)
    window = (x0 - 1, y0, x1 + 1, y1, bx, by)  # a pane wider each side, to read at a glance
    lit_window(c, window)
    reflections(c, window)
    moon_disc(c, MOON[0] / 4, MOON[1] / 4, MOON[2] / 4 + 1)
    return c


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "caller.ans")
    write_ans(out, caller_view(sys.argv[1]), "quern doorstory: for a caller %d" % YEAR)


if __name__ == "__main__":
    main()
