#!/usr/bin/env python3
"""Renders character/attribute cells to a PPM image the way a VGA shows text: 9x16 cells,
the ninth column repeating for line characters C0h-DFh, the 16 default colours, blink off.
Input is raw cells (.bin) or the array of a generated content source (.cpp). Shades and
blocks are drawn from their VGA patterns; other glyphs come from a Linux console font.

usage: render_cells.py INPUT COLUMNS OUTPUT.ppm [FONT.psf.gz]
"""

import gzip
import re
import sys

PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
DEFAULT_FONT = "/usr/share/consolefonts/Lat15-VGA16.psf.gz"


def read_cells(path):
    data = open(path, "rb").read()
    if path.endswith(".cpp"):
        body = data.decode("ascii").split("= {", 1)[1]
        return bytes(int(v) for v in re.findall(r"\d+", body))
    return data


def load_psf(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    glyphs, table = {}, {}
    if data[:2] == b"\x36\x04":  # PSF1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        bitmaps = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        pos = 4 + count * height
        if mode & 2:
            index = 0
            while pos + 1 < len(data) and index < count:
                value = data[pos] | data[pos + 1] << 8
                pos += 2
                if value == 0xFFFF:
                    index += 1
                elif value != 0xFFFE:
                    table.setdefault(value, index)
        for code, index in table.items():
            glyphs[code] = bitmaps[index]
        return glyphs, height
    raise SystemExit("only PSF1 fonts are read")


def pattern_glyph(code):
    """VGA shading and block glyphs, 8 wide and 16 high, as rows of bits."""
    rows = []
    for y in range(16):
        if code == 0xB0:
            rows.append(0x22 if y % 2 == 0 else 0x88)
        elif code == 0xB1:
            rows.append(0xAA if y % 2 == 0 else 0x55)
        elif code == 0xB2:
            rows.append(0xDD if y % 2 == 0 else 0x77)
        elif code == 0xDB:
            rows.append(0xFF)
        elif code == 0xDC:
            rows.append(0xFF if y >= 8 else 0)
        elif code == 0xDD:
            rows.append(0xF0)
        elif code == 0xDE:
            rows.append(0x0F)
        elif code == 0xDF:
            rows.append(0xFF if y < 8 else 0)
        else:
            return None
    return bytes(rows)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    cells = read_cells(sys.argv[1])
    columns = int(sys.argv[2])
    glyphs, height = load_psf(sys.argv[4] if len(sys.argv) > 4 else DEFAULT_FONT)
    rows = len(cells) // (2 * columns)
    width = columns * 9
    image = bytearray(width * rows * 16 * 3)
    blank = bytes(16)
    for row in range(rows):
        for col in range(columns):
            ch, attr = cells[2 * (row * columns + col)], cells[2 * (row * columns + col) + 1]
            fg, bg = PALETTE[attr & 15], PALETTE[(attr >> 4) & 7]
            glyph = pattern_glyph(ch)
            if glyph is None:
                text = bytes([ch]).decode("cp437") if ch >= 32 else " "
                glyph = glyphs.get(ord(text), blank)
                if height != 16:
                    glyph = (glyph + blank)[:16]
            for y in range(16):
                bits = glyph[y]
                for x in range(9):
                    if x < 8:
                        on = bits & (0x80 >> x)
                    else:
                        on = (bits & 1) and 0xC0 <= ch <= 0xDF
                    colour = fg if on else bg
                    at = ((row * 16 + y) * width + col * 9 + x) * 3
                    image[at:at + 3] = bytes(colour)
    with open(sys.argv[3], "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, rows * 16))
        f.write(image)


if __name__ == "__main__":
    main()
