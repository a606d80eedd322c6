#!/usr/bin/env python3
"""The composition tool lays two tracks on one channel (A&B) field by field, refuses a row
both fill alike and a chord that cannot loop without a seam, naming the score's line, and
writes samples whose mean sits on their midpoint.

usage: compose_tool.py COMPOSE_TOOL
"""

import os
import struct
import subprocess
import sys
import tempfile

failures = []


def check(ok, what, detail=""):
    if not ok:
        failures.append(what)
        print("FAIL: " + what + ("\n" + detail if detail else ""))


HEAD = """title "t"
channels 2
instrument tone pad loop_cycles=120 third=3 fifth=7 attack=0.01
instrument hit pluck length=0.1
track notes ins=tone
  C-4 . E-4 . [ . ]*60
track slides
  . :D02 :D02 . [ . ]*60
track more
  . . :A03 . [ . ]*60
"""


def compose(tool, tmp, text):
    score, out = os.path.join(tmp, "s.score"), os.path.join(tmp, "s.s3m")
    with open(score, "w") as f:
        f.write(text)
    if os.path.exists(out):
        os.remove(out)
    run = subprocess.run([tool, score, out], capture_output=True, text=True, timeout=60)
    data = open(out, "rb").read() if run.returncode == 0 else b""
    return run.returncode, run.stderr, data


def first_pattern_rows(data):
    """The cells of pattern 0 as {(row, channel): (note, instrument, volume, command, info)}."""
    orders, instruments, patterns = struct.unpack_from("<HHH", data, 0x20)
    base = 0x60 + orders + 2 * instruments
    at = struct.unpack_from("<H", data, base)[0] * 16 + 2
    cells, row = {}, 0
    while row < 64:
        what = data[at]
        at += 1
        if what == 0:
            row += 1
            continue
        cell = [255, 0, 255, 0, 0]
        if what & 32:
            cell[0], cell[1] = data[at], data[at + 1]
            at += 2
        if what & 64:
            cell[2] = data[at]
            at += 1
        if what & 128:
            cell[3], cell[4] = data[at], data[at + 1]
            at += 2
        cells[(row, what & 31)] = tuple(cell)
    return cells


def sample_means(data):
    orders, instruments, _ = struct.unpack_from("<HHH", data, 0x20)
    means = []
    for k in range(instruments):
        at = struct.unpack_from("<H", data, 0x60 + orders + 2 * k)[0] * 16
        memseg = data[at + 0x0D] << 16 | struct.unpack_from("<H", data, at + 0x0E)[0]
        length = struct.unpack_from("<I", data, at + 0x10)[0]
        body = data[memseg * 16:memseg * 16 + length]
        means.append(sum(body) / len(body) - 128)
    return means


def main(tool):
    with tempfile.TemporaryDirectory() as tmp:
        code, err, data = compose(tool, tmp, HEAD + "pattern p = notes&slides more\norder p\n")
        check(code == 0, "a layered channel composes", err)
        if code == 0:
            cells = first_pattern_rows(data)
            d = ord("D") - ord("A") + 1
            check(cells.get((0, 0)) == (0x40, 1, 255, 0, 0), "row 0 keeps the note", str(cells))
            check(cells.get((1, 0)) == (255, 0, 255, d, 2), "row 1 takes the slide", str(cells))
            check(cells.get((2, 0)) == (0x44, 1, 255, d, 2), "row 2 has both", str(cells))
            check(cells.get((2, 1)) == (255, 0, 255, 1, 3), "the second channel", str(cells))
            for mean in sample_means(data):
                check(abs(mean) <= 0.5, "a sample's mean %+.2f from its midpoint" % mean)

        code, err, _ = compose(tool, tmp, HEAD + "pattern p = notes&slides&slides\norder p\n")
        check(code == 1 and "s.score:11: slides and another track fill row 1 alike" in err,
              "a row two layers fill alike is refused with its line", err)

        code, err, _ = compose(tool, tmp, HEAD.replace("third=3", "third=1") + "order\n")
        check(code == 1 and "s.score:3: no seamless third of 1" in err,
              "an interval that cannot loop is refused with its line", err)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
