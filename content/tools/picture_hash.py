#!/usr/bin/env python3
"""Writes a C++ header naming a 320x200 PCX picture by a hash of what the VGA holds once it
is shown: FNV-1a (32 bits) over its 64000 pixels, then its 768 palette components as the
6-bit values the DAC keeps. A program that reads the screen and the DAC back can tell that
picture from any other.

usage: picture_hash.py PICTURE.pcx NAME OUT.h
"""
import sys

import pcx


def fnv1a(data, h=0x811C9DC5):
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    path, name, out = sys.argv[1:]
    width, height, pixels, palette = pcx.read(open(path, "rb").read())
    if (width, height) != (320, 200):
        raise SystemExit("%s: %dx%d, not 320x200" % (path, width, height))
    h = fnv1a(bytes(v >> 2 for v in palette), fnv1a(pixels))
    with open(out, "w") as f:
        f.write("// Made by content/tools/picture_hash.py from %s.\n#pragma once\n\n"
                "#include <cstdint>\n\nconstexpr std::uint32_t %s = 0x%08X;\n"
                % (path.rsplit("/", 1)[-1], name, h))


if __name__ == "__main__":
    main()
