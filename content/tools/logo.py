"""The quern logo: letterforms drawn pixel by pixel at half-block resolution (each text row
holds two pixel rows), rounded where the strokes turn, with the diagonal of the N and the
tail of the Q cut as steps. Lit from above: white tops running down through cyan into blue,
a black drop shadow and outline that keep the letters clean over stars and sky.
"""
from art_kit import BLACK, CYAN, LIGHT_BLUE, LIGHT_CYAN, WHITE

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
SHADOW = BLACK
GAP = 2
WIDTH = 5 * 8 + 4 * GAP + 3  # 51 columns with the outline and shadow
HEIGHT = 7  # text rows


def logo_pixels(word="QUERN"):
    """The logo as rows of colours (None for nothing), 13 pixel rows: a pixel of outline
    above and left, the shadow and its outline below and right."""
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
    out = [row[:] for row in face]
    for y in range(h):
        for x in range(w):
            if face[y][x] is None and y > 0 and x > 0 and face[y - 1][x - 1] is not None:
                out[y][x] = SHADOW
    final = [row[:] for row in out]
    for y in range(h):
        for x in range(w):
            if out[y][x] is not None:
                continue
            near = [out[y + dy][x + dx] for dy, dx in ((-1, 0), (1, 0), (0, -1), (0, 1))
                    if 0 <= y + dy < h and 0 <= x + dx < w]
            if any(v is not None and v != BLACK for v in near):
                final[y][x] = BLACK
    return final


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
