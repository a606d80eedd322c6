"""Writes 8-bit PCX files: version 5, one plane of 8 bits per pixel, run-length coded, closed
by the 0Ch marker and a 768-byte palette. Every field of the 128-byte header is packed
explicitly, little-endian.

Runs never cross a scan line (readers decode line by line) and never pass 63 pixels; a pixel
value of C0h or above is always coded as a run, even a run of one, because such a byte on
its own would read as a run count.
"""

import struct

HEADER_SIZE = 128
PALETTE_MARKER = 0x0C
MAX_RUN = 63


def encode_line(pixels):
    out = bytearray()
    i = 0
    while i < len(pixels):
        value = pixels[i]
        run = 1
        while i + run < len(pixels) and pixels[i + run] == value and run < MAX_RUN:
            run += 1
        if run > 1 or value >= 0xC0:
            out += bytes((0xC0 | run, value))
        else:
            out.append(value)
        i += run
    return bytes(out)


def header(width, height):
    bytes_per_line = width + (width & 1)  # lines are padded to an even length
    fields = struct.pack(
        "<BBBBHHHHHH48sBBHHHH",
        0x0A,  # manufacturer: ZSoft
        5,  # version: 3.0 with a 256-colour palette
        1,  # run-length coding
        8,  # bits per pixel and plane
        0, 0, width - 1, height - 1,  # window
        300, 300,  # dots per inch
        bytes(48),  # 16-colour palette, unused with 256 colours
        0,  # reserved
        1,  # planes
        bytes_per_line,
        1,  # palette information: colour
        width, height)  # screen size
    return fields + bytes(HEADER_SIZE - len(fields))


def write_pcx(path, width, height, pixels, palette, max_body=None):
    """pixels: width * height palette indices, row by row; palette: 256 (r, g, b) of 0-255.
    max_body: the most bytes of coded pixels a reader takes in (None: no limit)."""
    if len(pixels) != width * height:
        raise ValueError("pixel count does not match the size")
    if len(palette) != 256:
        raise ValueError("a palette has 256 colours")
    body = bytearray(header(width, height))
    pad = bytes(width & 1)
    for y in range(height):
        body += encode_line(bytes(pixels[y * width:(y + 1) * width]) + pad)
    if max_body is not None and len(body) - HEADER_SIZE > max_body:
        raise ValueError("the coded pixels take %d bytes, more than the %d a reader takes in"
                         % (len(body) - HEADER_SIZE, max_body))
    body.append(PALETTE_MARKER)
    for r, g, b in palette:
        body += bytes((r, g, b))
    with open(path, "wb") as f:
        f.write(body)


def read(data):
    """(width, height, pixels, palette) of an 8-bit PCX file written as above: the pixels as
    bytes row by row, the palette as 768 components of 0-255."""
    if len(data) < HEADER_SIZE + 769 or data[0] != 0x0A or data[-769] != PALETTE_MARKER:
        raise ValueError("not an 8-bit PCX file with a 256-colour palette")
    x0, y0, x1, y1 = struct.unpack_from("<HHHH", data, 4)
    bytes_per_line = struct.unpack_from("<H", data, 66)[0]
    width, height = x1 - x0 + 1, y1 - y0 + 1
    pixels = bytearray()
    at = HEADER_SIZE
    for _ in range(height):
        line = bytearray()
        while len(line) < bytes_per_line:
            value = data[at]
            at += 1
            if value >= 0xC0:
                line += bytes([data[at]]) * (value & 0x3F)
                at += 1
            else:
                line.append(value)
        pixels += line[:width]
    return width, height, bytes(pixels), data[-768:]
