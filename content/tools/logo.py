"""The quern logo: letterforms drawn pixel by pixel at half-block resolution (each text row
holds two pixel rows), rounded where the strokes turn, with the diagonal of the N and the
tail of the Q cut as steps. Lit from above: white tops running down through cyan into blue,
and a clean drop shadow in one colour.
"""
from art_kit import BLUE, CYAN, LIGHT_BLUE, LIGHT_CYAN, WHITE

LETTERS = {
    "Q": ["..####..",
          ".######.",
          "###..###",
          "##....##",
          "##....##",
          "##....##",
          "##..#.##",
          "###.####",
          ".######.",
          "..####.#"],
    "U": ["##....##",
          "##....##",
          "##....##",
          "##....##",
          "##....##",
          "##....##",
          "##....##",
          "###..###",
          ".######.",
          "..####.."],
    "E": ["..######",
          ".#######",
          "###.....",
          "##......",
          "######..",
          "######..",
          "##......",
          "###.....",
          ".#######",
          "..######"],
    "R": ["######..",
          "#######.",
          "##...###",
          "##....##",
          "##...###",
          "######..",
          "#####...",
          "##.###..",
          "##..###.",
          "##...###"],
    "N": ["##....##",
          "###...##",
          "####..##",
          "##.#..##",
          "##.##.##",
          "##..#.##",
          "##..####",
          "##...###",
          "##....##",
          "##....##"],
}
# One colour for each pixel row, top to bottom. The letters start one pixel row down (under
# the outline), so rows 1-2, 3-4, 5-6 and 7-8 share text rows: each pair has one colour,
# since two bright colours cannot share a cell.
FACE = [WHITE, WHITE, WHITE, LIGHT_CYAN, LIGHT_CYAN, CYAN, CYAN, LIGHT_BLUE, LIGHT_BLUE,
        LIGHT_BLUE]
SHADOW = BLUE
GAP = 2
WIDTH = 5 * 8 + 4 * GAP + 3  # 51 columns with the outline and shadow
HEIGHT = 7  # text rows


def logo_pixels(word="QUERN"):
    """The logo as rows of colours (None for nothing), 13 pixel rows: a pixel of room above
    and left, the shadow below and right."""
    w = len(word) * 8 + (len(word) - 1) * GAP + 3
    h = 13
    face = [[None] * w for _ in range(h)]
    x = 1
    for letter in word:
        for y, row in enumerate(LETTERS[letter]):
            for dx, ch in enumerate(row):
                if ch == "#":
                    face[y + 1][x + dx] = FACE[y]
        x += 8 + GAP
    # One pixel down and to the right, in one dark colour that mixes with every face colour
    # in a cell, so the shadow never fights the letters for a half block.
    out = [row[:] for row in face]
    for y in range(1, h):
        for x in range(1, w):
            if face[y][x] is None and face[y - 1][x - 1] is not None:
                out[y][x] = SHADOW
    return out


def draw_logo(cells, x, y, word="QUERN"):
    grid = logo_pixels(word)
    keys = {}
    rows = []
    for row in grid:
        line = ""
        for v in row:
            if v is None:
                line += " "
            else:
                key = "%x" % v
                keys[key] = v
                line += key
        rows.append(line)
    cells.pixels(x, y, rows, keys)
