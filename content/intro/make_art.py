#!/usr/bin/env python3
"""Draws the six screen images of the intro's show as raw text cells (.bin: character then
attribute, row after row, code page 437, no header).

    title.bin     80x25  the first screen
    backdrop.bin  80x23  behind the scenes
    window_a.bin  12x19  the fixed banner
    window_b.bin  23x21  the sliding credits window
    window_c.bin  25x21  the greetings window (its right part lies under window A)
    closing.bin   80x25  the last screen, left on the display

Usage: make_art.py [output folder]
"""
import os
import random
import sys

# Text colours.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, PINK, YELLOW, WHITE = range(8, 16)


def attr(fg, bg=BLACK):
    return bg << 4 | fg


class Canvas:
    def __init__(self, w, h, fill=" ", a=attr(GREY)):
        self.w, self.h = w, h
        self.cells = [[(fill, a) for _ in range(w)] for _ in range(h)]

    def put(self, x, y, text, a):
        for i, ch in enumerate(text):
            if 0 <= x + i < self.w and 0 <= y < self.h:
                self.cells[y][x + i] = (ch, a)

    def centre(self, y, text, a, x0=0, width=None):
        width = self.w if width is None else width
        self.put(x0 + (width - len(text)) // 2, y, text, a)

    def fill(self, x, y, w, h, ch, a):
        for row in range(y, y + h):
            self.put(x, row, ch * w, a)

    def box(self, x, y, w, h, a, double=True):
        tl, tr, bl, br, hz, vt = "╔╗╚╝═║" if double else "┌┐└┘─│"
        self.put(x, y, tl + hz * (w - 2) + tr, a)
        for row in range(y + 1, y + h - 1):
            self.put(x, row, vt, a)
            self.put(x + w - 1, row, vt, a)
        self.put(x, y + h - 1, bl + hz * (w - 2) + br, a)

    def dots(self, x, y, width, left, right, a_text, a_dots):
        gap = width - len(left) - len(right)
        self.put(x, y, left, a_text)
        self.put(x + len(left), y, " " + "." * (gap - 2) + " ", a_dots)
        self.put(x + width - len(right), y, right, a_text)

    def bytes(self):
        out = bytearray()
        for row in self.cells:
            for ch, a in row:
                out += ch.encode("cp437")
                out.append(a)
        return bytes(out)


# A blocky face for the title, two cells per font pixel.
FONT = {
    "Q": ["█████ ", "█   █ ", "█   █ ", "█  ██ ", "██████"],
    "U": ["█   █", "█   █", "█   █", "█   █", "█████"],
    "E": ["█████", "█    ", "████ ", "█    ", "█████"],
    "R": ["████ ", "█   █", "████ ", "█  █ ", "█   █"],
    "N": ["█   █", "██  █", "█ █ █", "█  ██", "█   █"],
}
TITLE_SHADES = [WHITE, LIGHT_CYAN, CYAN, LIGHT_BLUE, BLUE]


def big_word(c, word, x, y):
    for letter in word:
        rows = FONT[letter]
        for dy, row in enumerate(rows):
            for dx, pixel in enumerate(row):
                if pixel != " ":
                    # The shadow first, one cell right and down, so the face covers it.
                    c.put(x + 2 * dx + 1, y + dy + 1, "▒▒", attr(DARK_GREY))
        for dy, row in enumerate(rows):
            for dx, pixel in enumerate(row):
                if pixel != " ":
                    c.put(x + 2 * dx, y + dy, "██", attr(TITLE_SHADES[dy]))
        x += 2 * len(rows[0]) + 2


def title():
    c = Canvas(80, 25)
    c.box(0, 0, 80, 25, attr(BLUE))
    big_word(c, "QUERN", 11, 4)
    c.centre(12, "a text-mode art release for the PC", attr(GREY))
    c.centre(14, "music  ·  a story of the night mill  ·  a tall picture", attr(CYAN))
    c.centre(18, "turn the volume up and let it play", attr(DARK_GREY))
    c.centre(24, "╡ quern ╞", attr(LIGHT_BLUE))
    return c


def backdrop():
    c = Canvas(80, 23)
    rng = random.Random(3071991)
    for y in range(0, 14):
        for x in range(80):
            r = rng.random()
            if r < 0.025:
                c.put(x, y, "·", attr(DARK_GREY))
            elif r < 0.035:
                c.put(x, y, "∙", attr(GREY))
            elif r < 0.039:
                c.put(x, y, "*", attr(WHITE))
    # The moon, top right.
    c.put(70, 1, "▄██▄", attr(YELLOW))
    c.put(69, 2, "██████", attr(YELLOW))
    c.put(70, 3, "▀██▀", attr(YELLOW))
    # Hills behind the mill.
    ridge = [14, 14, 13, 13, 12, 12, 12, 13, 13, 14]
    for x in range(80):
        top = ridge[(x // 8) % len(ridge)] + (1 if x % 8 in (0, 7) else 0)
        c.put(x, top, "▄", attr(BLUE))
        c.fill(x, top + 1, 1, 19 - top, "█", attr(BLUE))
    # The mill: a house with its wheel at the water.
    c.put(66, 11, "▄▄▄▄▄▄▄", attr(DARK_GREY, BLUE))
    c.put(65, 12, "▄███████▄", attr(DARK_GREY, BLUE))
    for y in range(13, 19):
        c.put(65, y, "█████████", attr(DARK_GREY, BLUE))
    c.put(67, 14, "▐█▌", attr(YELLOW, DARK_GREY))  # a lit window
    c.put(71, 15, "▐▌", attr(BROWN, DARK_GREY))
    c.put(74, 13, " ▄▀▀▄ ", attr(BROWN, BLUE))
    c.put(74, 14, "█ ╬ █", attr(BROWN, BLUE))
    c.put(74, 15, " ▀▄▄▀", attr(BROWN, BLUE))
    # The beck and its banks.
    for x in range(80):
        c.put(x, 19, "▀", attr(BLUE, GREEN))
        c.put(x, 20, "░", attr(GREEN))
        c.put(x, 21, "≈" if (x * 7) % 5 else "~", attr(LIGHT_BLUE, BLUE))
        c.put(x, 22, "▒", attr(BLUE))
    return c


def window_a():
    c = Canvas(12, 19, " ", attr(PINK, MAGENTA))
    c.box(0, 0, 12, 19, attr(WHITE, MAGENTA), double=False)
    for i, letter in enumerate("QUERN"):
        c.centre(2 + 2 * i, letter, attr(WHITE, MAGENTA))
    c.centre(12, "intro", attr(PINK, MAGENTA))
    # A hand quern seen from the side: two stones and the handle.
    c.centre(14, "  ▄▄▐  ", attr(GREY, MAGENTA))
    c.centre(15, "▄████▄", attr(GREY, MAGENTA))
    c.centre(16, "▀████▀", attr(DARK_GREY, MAGENTA))
    return c


def window_b():
    c = Canvas(23, 21, " ", attr(LIGHT_CYAN, BLUE))
    c.box(0, 0, 23, 21, attr(WHITE, BLUE))
    c.centre(0, "╡ credits ╞", attr(WHITE, BLUE))
    rows = [
        ("code", "the crew"),
        ("music", "cp-quern"),
        ("player", "our own"),
        ("ansi", "by hand"),
        ("story", "night mill"),
        ("picture", "a quern"),
    ]
    for i, (left, right) in enumerate(rows):
        c.dots(2, 3 + 2 * i, 19, left, right, attr(WHITE, BLUE), attr(CYAN, BLUE))
    c.centre(16, "all of it made", attr(LIGHT_CYAN, BLUE))
    c.centre(17, "for this release", attr(LIGHT_CYAN, BLUE))
    c.centre(19, "greetings next", attr(CYAN, BLUE))
    return c


def window_c():
    c = Canvas(25, 21, " ", attr(LIGHT_GREEN, GREEN))
    c.box(0, 0, 25, 21, attr(WHITE, GREEN))
    # Columns 17 and up lie under window A: the text keeps to the left of them.
    c.put(2, 0, "╡ greetings ╞", attr(WHITE, GREEN))
    names = [(3, "the late callers"), (5, "every sysop up"), (6, "  at three a.m."),
             (8, "the ansi scene"), (10, "tracker folk"), (12, "Harrow Beck"),
             (14, "the miller"), (15, "  and his owls"), (18, "you, reading")]
    for row, name in names:
        shade = LIGHT_GREEN if name.startswith(" ") else WHITE
        c.put(1, row, name, attr(shade, GREEN))
    c.fill(17, 1, 7, 19, "░", attr(GREEN, GREEN))
    return c


def closing():
    c = Canvas(80, 25)
    c.box(0, 0, 80, 25, attr(BLUE))
    big_word(c, "QUERN", 11, 3)
    c.centre(11, "thanks for watching", attr(WHITE))
    c.centre(13, "the story waits in storyview, the picture in scroller", attr(CYAN))
    c.centre(14, "and the night mill turns in doorstory", attr(CYAN))
    c.centre(17, "see you on the boards", attr(GREY))
    c.centre(19, "after midnight, one line, one node", attr(DARK_GREY))
    c.centre(24, "╡ NO CARRIER ╞", attr(LIGHT_BLUE))
    return c


IMAGES = {
    "title.bin": (title, 80, 25),
    "backdrop.bin": (backdrop, 80, 23),
    "window_a.bin": (window_a, 12, 19),
    "window_b.bin": (window_b, 23, 21),
    "window_c.bin": (window_c, 25, 21),
    "closing.bin": (closing, 80, 25),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, (draw, w, h) in IMAGES.items():
        data = draw().bytes()
        assert len(data) == 2 * w * h, name
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {w}x{h}, {len(data)} bytes")


if __name__ == "__main__":
    main()
