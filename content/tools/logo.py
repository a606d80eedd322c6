"""The quern logo, set by hand over a painted scene: letterforms drawn pixel by pixel at
half-block resolution (each text row holds two pixel rows), rounded where the strokes turn,
with the diagonal of the N and the tail of the Q cut as steps. Lit from above: white tops
running down through cyan into blue, the side of each stroke turned from the light in a dark
shade, an outline round every letter and a drop shadow in shade on what lies behind.
"""
from art_kit import BLACK, BLUE, CYAN, GREY, LIGHT_BLUE, LIGHT_CYAN, WHITE, attr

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
# The face's colour on each text row the letters cover, lit from above, and the darker tone
# that shades the side of a stroke turned from the light.
FACE = [WHITE, WHITE, LIGHT_CYAN, LIGHT_CYAN, LIGHT_BLUE, LIGHT_BLUE]
SHADED = {WHITE: GREY, LIGHT_CYAN: CYAN, CYAN: BLUE, LIGHT_BLUE: BLUE}
# The face of a stroke on each row: a glyph over the row's colour and the one below it, so
# the light runs down the letters in shades instead of in steps.
FILL = [(0xDB, WHITE, GREY), (0xB2, WHITE, CYAN), (0xDB, LIGHT_CYAN, CYAN),
        (0xB1, LIGHT_CYAN, CYAN), (0xB2, LIGHT_BLUE, BLUE), (0xB1, LIGHT_BLUE, BLUE)]
GAP = 2
WIDTH = 5 * 8 + 4 * GAP + 3  # 51 columns with the outline and the shadow
HEIGHT = 7  # text rows with the shadow


def face_mask(word):
    """The letters' pixels (True) at half-block resolution, one pixel of outline room round
    them: 12 pixel rows, so the outline's top and bottom are half blocks of their own rows."""
    w = len(word) * 8 + (len(word) - 1) * GAP + 2
    mask = [[False] * w for _ in range(12)]
    x = 1
    for letter in word:
        for y, row in enumerate(LETTERS[letter]):
            for dx, ch in enumerate(row):
                if ch == "#":
                    mask[y + 1][x + dx] = True
        x += 8 + GAP
    return mask


def draw_logo(cells, x0, y0, word="QUERN", outline=BLACK):
    """Sets the logo's cells with its top-left at column x0, row y0: the letters' faces in
    blocks and shades running from white down to blue, the right side of each stroke a shade
    darker, an outline of one half block round every letter, and a drop shadow
    of medium shade cast down and to the right onto what lies behind."""
    mask = face_mask(word)
    h, w = len(mask), len(mask[0])

    def face(x, y):
        return 0 <= y < h and 0 <= x < w and mask[y][x]

    def edge(x, y):
        return not face(x, y) and any(face(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))

    drawn = set()
    for row in range(h // 2):
        colour = FACE[row]
        for x in range(w):
            top, bottom = 2 * row, 2 * row + 1
            cx, cy = x0 + x, y0 + row
            if not cells.inside(cx, cy):
                continue
            under = cells.grid[cy][cx][1] >> 4 & 7
            kinds = ("f" if face(x, top) else "o" if edge(x, top) else " ") + \
                    ("f" if face(x, bottom) else "o" if edge(x, bottom) else " ")
            if kinds == "  ":
                continue
            drawn.add((cx, cy))
            if kinds == "ff":
                turned = not face(x + 1, top) and not face(x + 1, bottom)
                glyph, fg, bg = FILL[row]
                if turned:
                    cells.grid[cy][cx] = (0xB1 if glyph != 0xB1 else 0xB0, attr(fg, SHADED[fg]))
                else:
                    cells.grid[cy][cx] = (glyph, attr(fg, bg))
            elif kinds == "fo":
                cells.grid[cy][cx] = (0xDF, attr(colour, outline))
            elif kinds == "of":
                cells.grid[cy][cx] = (0xDC, attr(colour, outline))
            elif kinds == "oo":
                cells.grid[cy][cx] = (0x20, attr(GREY, outline))
            elif outline == under:  # half the outline on what lies behind, in its own colour
                cells.grid[cy][cx] = (0x20, attr(GREY, under))
            else:
                cells.grid[cy][cx] = (0xDF if kinds == "o " else 0xDC, attr(outline, under))
    # The shadow: a cell down and to the right of the logo that the logo leaves free.
    for (cx, cy) in sorted(drawn):
        sx, sy = cx + 1, cy + 1
        if (sx, sy) in drawn or not cells.inside(sx, sy):
            continue
        under = cells.grid[sy][sx][1] >> 4 & 7
        if under != BLACK:
            cells.grid[sy][sx] = (0xB1, attr(BLACK, under))
        drawn.add((sx, sy))
