#!/usr/bin/env python3
"""Measures a rendered module the way the release's music is judged: its level, how quiet
the moments before a stop are, how wide its stereo is and how much its loudness moves; and,
given the module, when a channel plays its first note.

    analyse_audio.py RENDER.wav [--stop SECONDS] [--module FILE.s3m --channel N]

  level          RMS of both channels over the piece (up to --stop), in dBFS
  tail           RMS of the last 300 ms before --stop, and how far it is below the level
  side/mid       RMS of (L-R)/2 over RMS of (L+R)/2, in dB (-inf for mono, 0 for wide)
  loudness range the spread (10th to 95th percentile) of 3-second RMS levels taken every
                 second, gated 70 dB down and 20 dB below their mean as EBU R128 gates;
                 the levels are plain RMS, without R128's K-weighting
  first note     the time of the channel's first note, from the order list, speed and tempo

Only the standard library is used, so it runs wherever Python 3 does.
"""
import array
import math
import struct
import sys
import wave


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit("%s: only 16-bit WAV files are read" % path)
        channels, rate = w.getnchannels(), w.getframerate()
        data = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        data.byteswap()
    if channels == 1:
        left = right = data
    else:
        left, right = data[0::channels], data[1::channels]
    return left, right, rate


def db(value):
    return 20 * math.log10(value) if value > 0 else float("-inf")


def rms(left, right, start, end):
    total = 0.0
    for i in range(start, end):
        total += left[i] * left[i] + right[i] * right[i]
    n = max(1, 2 * (end - start))
    return math.sqrt(total / n) / 32768


def side_mid(left, right, end):
    side = mid = 0.0
    for i in range(end):
        s, m = (left[i] - right[i]) / 2, (left[i] + right[i]) / 2
        side += s * s
        mid += m * m
    return db(math.sqrt(side / mid)) if mid > 0 else float("-inf")


def loudness_range(left, right, rate, end):
    window, hop = 3 * rate, rate
    levels = []
    start = 0
    while start + window <= end:
        levels.append(db(rms(left, right, start, start + window)))
        start += hop
    levels = [v for v in levels if v > -70]
    if not levels:
        return 0.0
    mean = db(math.sqrt(sum(10 ** (v / 10) for v in levels) / len(levels)))
    levels = sorted(v for v in levels if v > mean - 20)

    def percentile(p):
        k = (len(levels) - 1) * p
        lo, hi = math.floor(k), math.ceil(k)
        return levels[lo] + (levels[hi] - levels[lo]) * (k - lo)
    return percentile(0.95) - percentile(0.10)


def first_note_time(path, channel):
    """Seconds from the start of the song to the first note on `channel`, walking the order
    list at the module's initial speed and tempo (the opening changes neither)."""
    data = open(path, "rb").read()
    orders, instruments, patterns = struct.unpack_from("<HHH", data, 0x20)
    speed, tempo = data[0x31], data[0x32]
    order_list = data[0x60:0x60 + orders]
    base = 0x60 + orders + 2 * instruments
    pointers = struct.unpack_from("<%dH" % patterns, data, base)
    row_seconds = speed * 2.5 / tempo
    rows_before = 0
    for pattern in order_list:
        if pattern == 255:
            break
        if pattern == 254:
            continue
        at = pointers[pattern] * 16 + 2
        row = 0
        while row < 64:
            what = data[at]
            at += 1
            if what == 0:
                row += 1
                continue
            if what & 32:
                note = data[at]
                if (what & 31) == channel and note < 254:
                    return (rows_before + row) * row_seconds
                at += 2
            if what & 64:
                at += 1
            if what & 128:
                at += 2
        rows_before += 64
    return None


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        raise SystemExit(__doc__)
    path, stop, module, channel = args[0], None, None, None
    i = 1
    while i < len(args):
        if args[i] == "--stop":
            stop = float(args[i + 1])
        elif args[i] == "--module":
            module = args[i + 1]
        elif args[i] == "--channel":
            channel = int(args[i + 1])
        else:
            raise SystemExit("unknown option %s\n%s" % (args[i], __doc__))
        i += 2
    left, right, rate = read_wav(path)
    end = len(left) if stop is None else min(len(left), round(stop * rate))
    level = rms(left, right, 0, end)
    print("%s: %.2f s analysed" % (path, end / rate))
    print("  level           %7.1f dBFS" % db(level))
    if stop is not None:
        tail = rms(left, right, max(0, end - round(0.3 * rate)), end)
        print("  last 300 ms     %7.1f dBFS, %.1f dB below the level" % (db(tail),
                                                                       db(level) - db(tail)))
    print("  side/mid        %7.1f dB" % side_mid(left, right, end))
    print("  loudness range  %7.1f dB" % loudness_range(left, right, rate, end))
    if module is not None and channel is not None:
        t = first_note_time(module, channel)
        print("  first note      %s on channel %d" % ("none" if t is None else "%.2f s" % t,
                                                       channel))


if __name__ == "__main__":
    main()
