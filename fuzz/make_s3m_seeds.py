#!/usr/bin/env python3
"""Writes the small S3M seeds of fuzz/corpus/s3m_play/: short songs of our own that between
them use every effect letter, both sample formats, a loop, a panning table, an empty and an
absent instrument, skip and end markers in the order list. Run from the project root."""
import struct
from pathlib import Path

OUT = Path("fuzz/corpus/s3m_play")


def pad16(b):
    return b + bytes(-len(b) % 16)


def song(name, cells, orders=(0, 255), signed=False, panning=False, loop=False, flags=0,
         speed=6, tempo=125, patterns=1):
    """cells: {(pattern, row): [(channel, note, instrument, volume, command, parameter)]}"""
    ins_count = 3
    head = bytearray(96)
    head[0:len(name)] = name.encode()
    head[0x1C] = 0x1A
    head[0x1D] = 16
    struct.pack_into("<HHHHHH", head, 0x20, len(orders), ins_count, patterns, flags, 0x1320,
                     1 if signed else 2)
    head[0x2C:0x30] = b"SCRM"
    head[0x30], head[0x31], head[0x32], head[0x33] = 64, speed, tempo, 0xB0
    head[0x35] = 252 if panning else 0
    for ch in range(32):
        head[0x40 + ch] = (ch // 2 % 8 + (8 if ch % 2 else 0)) if ch < 4 else 255
    body = bytearray(head) + bytes(orders)
    ins_at = len(body)
    body += bytes(2 * ins_count)
    pat_at = len(body)
    body += bytes(2 * patterns)
    if panning:
        body += bytes([0x20 | (i * 5 % 16) for i in range(32)])
    body = bytearray(pad16(bytes(body)))

    sample = bytes(((i // 8) % 2) * 0x60 + 0x50 for i in range(256))
    if signed:
        sample = bytes(b ^ 0x80 for b in sample)
    headers = []
    for i in range(ins_count):
        if i == 2:
            continue  # absent instrument: parapointer 0
        h = bytearray(80)
        h[0] = 1
        length = len(sample) if i == 0 else 0  # instrument 2 is an empty sample
        struct.pack_into("<III", h, 0x10, length, 16 if loop else 0, length if loop else 0)
        h[0x1C] = 48
        h[0x1F] = 1 if loop else 0
        struct.pack_into("<I", h, 0x20, 8363 + 1000 * i)
        h[0x30:0x36] = b"seed%d" % i
        h[0x4C:0x50] = b"SCRS"
        struct.pack_into("<H", body, ins_at + 2 * i, len(body) // 16)
        headers.append((len(body), i, length))
        body += h
    for p in range(patterns):
        packed = bytearray()
        for row in range(64):
            for ch, note, ins, vol, cmd, par in cells.get((p, row), []):
                flag = ch
                data = b""
                if note is not None:
                    flag |= 0x20
                    data += bytes([note, ins])
                if vol is not None:
                    flag |= 0x40
                    data += bytes([vol])
                if cmd is not None:
                    flag |= 0x80
                    data += bytes([cmd, par])
                packed += bytes([flag]) + data
            packed.append(0)
        body = bytearray(pad16(bytes(body)))
        struct.pack_into("<H", body, pat_at + 2 * p, len(body) // 16)
        body += struct.pack("<H", len(packed) + 2) + packed
    for at, i, length in headers:
        if length == 0:
            continue
        body = bytearray(pad16(bytes(body)))
        struct.pack_into("<H", body, at + 0x0E, len(body) // 16)
        body += sample
    return bytes(body)


def letter(c):
    return ord(c) - ord("A") + 1


C4, E4, G4, C5 = 0x40, 0x44, 0x47, 0x50
effects = {}
row = 0
for cmd, par in [("A", 3), ("D", 0x0F), ("D", 0xF1), ("E", 0x08), ("E", 0xF2), ("E", 0xE2),
                 ("F", 0x08), ("F", 0xF2), ("F", 0xE1), ("G", 0x20), ("H", 0x46), ("I", 0x21),
                 ("J", 0x47), ("K", 0x02), ("L", 0x02), ("N", 0x10), ("O", 0x01), ("P", 0x11),
                 ("Q", 0x13), ("Q", 0x82), ("R", 0x84), ("S", 0x34), ("S", 0x45), ("S", 0x81),
                 ("S", 0xA1), ("S", 0xC2), ("S", 0xD1), ("S", 0xE1), ("S", 0x28), ("T", 0x05),
                 ("T", 0x90), ("U", 0x33), ("V", 0x30), ("W", 0x01), ("X", 0x40), ("Y", 0x44),
                 ("Z", 0x0C), ("M", 0x10)]:
    note = [C4, E4, G4, C5][row % 4] if row % 3 == 0 else None
    effects[(0, row)] = [(row % 4, note, 1 if note else 0, None, letter(cmd), par)]
    row += 1
effects[(0, 40)] = [(0, None, 0, None, letter("S"), 0xB0)]
effects[(0, 44)] = [(1, None, 0, None, letter("S"), 0xB1), (2, 254, 0, None, None, 0)]
effects[(0, 50)] = [(0, C4, 2, 64, letter("C"), 0x10)]
effects[(1, 16)] = [(0, C5, 1, 20, letter("B"), 0)]

OUT.mkdir(parents=True, exist_ok=True)
(OUT / "every_effect.s3m").write_bytes(song("every effect", effects, orders=(0, 254, 1, 255),
                                           patterns=2))
(OUT / "signed_loop_panning.s3m").write_bytes(
    song("signed loop", {(0, 0): [(0, C4, 1, None, letter("H"), 0x88)],
                         (0, 8): [(1, G4, 1, 63, letter("E"), 0x40)]},
         signed=True, panning=True, loop=True, flags=0x59, speed=0, tempo=20))
(OUT / "pattern_loops.s3m").write_bytes(
    song("loops", {(0, 1): [(0, C4, 1, None, letter("S"), 0xB2), (1, E4, 1, None, letter("S"), 0xB2)],
                   (0, 5): [(1, None, 0, None, letter("S"), 0xB1)]},
         orders=(0, 0, 255)))
