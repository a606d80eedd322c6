#!/usr/bin/env python3
"""Measures a rendered module the way the release's music is judged: its level and peaks,
how a stop or an ending dies away, whether it falls silent where it should not, how wide its
stereo is and how much its loudness moves; and, given the module, its samples' DC and when a
channel plays its first note.

    analyse_audio.py RENDER.wav [--stop SECONDS] [--ring FROM TO] [--song]
                     [--module FILE.s3m [--channel N]] [--check]

  level          RMS of both channels from the first sound to the end (or --stop), in dBFS;
                 its peak, and how many samples sit at full scale (clipped)
  last 300 ms    RMS of the last 300 ms, how far it is below the level, and the peak of the
                 last 5 ms (what a cut there clicks with)
  ring           (--ring) RMS of FROM..TO seconds and how far it is below the level, and the
                 RMS of the last video frame (1/70 s) before the end
  holes          250 ms windows (10 ms apart) under -50 dBFS between the first sound and the
                 last window above it: how many, and the longest silence they make
  side/mid       RMS of (L-R)/2 over RMS of (L+R)/2, in dB (-inf for mono, 0 for wide)
  loudness range the spread (10th to 95th percentile) of 3-second RMS levels taken every
                 second, gated 70 dB down and 20 dB below their mean as EBU R128 gates;
                 the levels are plain RMS, without R128's K-weighting
  samples        (--module) every sample's mean against its midpoint (128 for unsigned bytes)
  first note     (--module, --channel) the channel's first note, from the order list, speed
                 and tempo

--check applies the release's rules to what was measured and exits with 1 naming each one
broken: peaks under -1 dBFS and nothing clipped; a level of -21 to -14 dBFS; with --ring
the window within 30 dB of the level, the last frame under -50 dBFS and the last 5 ms
peaking under -40 dBFS; with --song no hole, the last 300 ms at least 20 dB under the level
and the last 5 ms under -40 dBFS; with --module every sample's mean within 0.5 of its
midpoint.

Only the standard library is used, so it runs wherever Python 3 does.
"""
import array
import math
import operator
import struct
import sys
import wave

BLOCK_SECONDS = 0.01  # the resolution of the hole search
HOLE_WINDOW = 0.25
HOLE_LEVEL = -50.0
FRAME_SECONDS = 1 / 70  # one retrace of the intro's text mode
CLICK_SECONDS = 0.005


def read_wav(path):
    with wave.open(path, "rb") as w:
        width, channels, rate = w.getsampwidth(), w.getnchannels(), w.getframerate()
        raw = w.readframes(w.getnframes())
    if width == 2:
        data = array.array("h", raw)
        if sys.byteorder == "big":
            data.byteswap()
    elif width == 1:
        data = array.array("h", ((b - 128) * 256 for b in raw))
    else:
        raise SystemExit("%s: only 8-bit and 16-bit WAV files are read" % path)
    if channels == 1:
        left = right = data
    else:
        left, right = data[0::channels], data[1::channels]
    return left, right, rate


def db(value):
    return 20 * math.log10(value) if value > 0 else float("-inf")


def energy(x, start, end):
    seg = x[start:end]
    return float(sum(map(operator.mul, seg, seg)))


def rms(left, right, start, end):
    n = max(1, 2 * (end - start))
    return math.sqrt((energy(left, start, end) + energy(right, start, end)) / n) / 32768


def peak(left, right, start, end):
    if end <= start:
        return 0.0
    return max(max(map(abs, left[start:end])), max(map(abs, right[start:end]))) / 32768


def clipped(left, right, end):
    full = (-32768, 32767)
    count = sum(1 for v in left[:end] if v in full)
    if right is not left:
        count += sum(1 for v in right[:end] if v in full)
    return count


def first_sound(left, right, end):
    for i in range(end):
        if left[i] or right[i]:
            return i
    return end


def holes(left, right, rate, start, end):
    """Windows under HOLE_LEVEL between the first sound and the last window above it:
    their count and the longest stretch (start, end in seconds) they cover."""
    block = max(1, round(BLOCK_SECONDS * rate))
    sums = []
    at = start
    while at + block <= end:
        sums.append(energy(left, at, at + block) + energy(right, at, at + block))
        at += block
    span = round(HOLE_WINDOW / BLOCK_SECONDS)
    quiet = []
    total = sum(sums[:span])
    for k in range(len(sums) - span + 1):
        if k:
            total += sums[k + span - 1] - sums[k - 1]
        level = db(math.sqrt(max(total, 0.0) / (2 * span * block)) / 32768)
        quiet.append(level < HOLE_LEVEL)
    while quiet and quiet[-1]:
        quiet.pop()  # the ending's own decay
    count, longest, run_start = 0, None, None
    for k, q in enumerate(quiet + [False]):
        if q:
            count += 1
            if run_start is None:
                run_start = k
        elif run_start is not None:
            t0 = (start + run_start * block) / rate
            t1 = (start + (k - 1) * block) / rate + HOLE_WINDOW
            if longest is None or t1 - t0 > longest[1] - longest[0]:
                longest = (t0, t1)
            run_start = None
    return count, longest


def side_mid(left, right, end):
    if left is right:
        return float("-inf")
    side = mid = 0.0
    for a, b in zip(left[:end], right[:end]):
        s, m = a - b, a + b
        side += s * s
        mid += m * m
    return db(math.sqrt(side / mid)) if mid > 0 else float("-inf")


def loudness_range(left, right, rate, start, end):
    window, hop = 3 * rate, rate
    levels = []
    at = start
    while at + window <= end:
        levels.append(db(rms(left, right, at, at + window)))
        at += hop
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


def module_parts(path):
    data = open(path, "rb").read()
    orders, instruments, patterns = struct.unpack_from("<HHH", data, 0x20)
    base = 0x60 + orders
    return data, orders, instruments, patterns, base


def sample_means(path):
    """(name, mean minus midpoint) of every sampled instrument."""
    data, _, instruments, _, base = module_parts(path)
    signed = struct.unpack_from("<H", data, 0x2A)[0] == 1
    out = []
    for k in range(instruments):
        at = struct.unpack_from("<H", data, base + 2 * k)[0] * 16
        if at == 0 or data[at] != 1:
            continue
        memseg = data[at + 0x0D] << 16 | struct.unpack_from("<H", data, at + 0x0E)[0]
        length = struct.unpack_from("<I", data, at + 0x10)[0]
        wide = data[at + 0x1F] & 4
        name = data[at + 0x30:at + 0x4C].split(b"\0")[0].decode("ascii", "replace")
        body = data[memseg * 16:memseg * 16 + length * (2 if wide else 1)]
        if not body:
            continue
        if wide:
            values = struct.unpack("<%dh" % (len(body) // 2), body)
            mid = 0 if signed else 32768
            values = [v if signed else v & 0xFFFF for v in values]
        else:
            values = [b - 256 if signed and b > 127 else b for b in body]
            mid = 0 if signed else 128
        out.append((name, sum(values) / len(values) - mid))
    return out


def first_note_time(path, channel):
    """Seconds from the start of the song to the first note on `channel`, walking the order
    list at the module's initial speed and tempo (the opening changes neither)."""
    data, orders, instruments, patterns, base = module_parts(path)
    speed, tempo = data[0x31], data[0x32]
    order_list = data[0x60:0x60 + orders]
    pointers = struct.unpack_from("<%dH" % patterns, data, base + 2 * instruments)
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


def parse(args):
    if not args or args[0].startswith("-"):
        raise SystemExit(__doc__)
    opts = {"path": args[0], "stop": None, "ring": None, "song": False, "module": None,
            "channel": None, "check": False}
    i = 1
    while i < len(args):
        a = args[i]
        try:
            if a == "--stop":
                opts["stop"] = float(args[i + 1])
                i += 2
            elif a == "--ring":
                opts["ring"] = (float(args[i + 1]), float(args[i + 2]))
                i += 3
            elif a == "--module":
                opts["module"] = args[i + 1]
                i += 2
            elif a == "--channel":
                opts["channel"] = int(args[i + 1])
                i += 2
            elif a in ("--song", "--check"):
                opts[a[2:]] = True
                i += 1
            else:
                raise SystemExit("unknown option %s\n%s" % (a, __doc__))
        except (IndexError, ValueError):
            raise SystemExit("%s wants a number\n%s" % (a, __doc__))
    return opts


def main():
    o = parse(sys.argv[1:])
    left, right, rate = read_wav(o["path"])
    end = len(left) if o["stop"] is None else min(len(left), round(o["stop"] * rate))
    start = first_sound(left, right, end)
    broken = []
    level = db(rms(left, right, start, end))
    top = db(peak(left, right, start, end))
    clips = clipped(left, right, end)
    print("%s: %.2f s analysed, first sound at %.2f s" % (o["path"], end / rate, start / rate))
    print("  level           %7.1f dBFS, peak %.1f dBFS, %d samples at full scale"
          % (level, top, clips))
    if top >= -1 or clips:
        broken.append("peaks reach %.1f dBFS (%d clipped)" % (top, clips))
    if not -21 <= level <= -14:
        broken.append("level %.1f dBFS, not -21 to -14" % level)

    tail = db(rms(left, right, max(start, end - round(0.3 * rate)), end))
    click = db(peak(left, right, max(start, end - round(CLICK_SECONDS * rate)), end))
    print("  last 300 ms     %7.1f dBFS, %.1f dB below the level; last 5 ms peak %.1f dBFS"
          % (tail, level - tail, click))
    if o["ring"] is not None:
        a, b = (round(t * rate) for t in o["ring"])
        ring = db(rms(left, right, a, b))
        frame = db(rms(left, right, max(start, end - round(FRAME_SECONDS * rate)), end))
        print("  ring %.2f-%.2f s %5.1f dBFS, %.1f dB below the level; last frame %.1f dBFS"
              % (o["ring"][0], o["ring"][1], ring, level - ring, frame))
        if level - ring > 30:
            broken.append("the ring is %.1f dB below the level, more than 30" % (level - ring))
        if frame >= -50:
            broken.append("the last frame is at %.1f dBFS, not under -50" % frame)
        if click >= -40:
            broken.append("the last 5 ms peak at %.1f dBFS, not under -40" % click)
    if o["song"]:
        if level - tail < 20:
            broken.append("the last 300 ms are %.1f dB below the level, not 20" % (level - tail))
        if click >= -40:
            broken.append("the last 5 ms peak at %.1f dBFS, not under -40" % click)
    count, longest = holes(left, right, rate, start, end)
    print("  holes           %7d windows under %.0f dBFS%s" % (
        count, HOLE_LEVEL, "" if longest is None else
        ", the longest %.2f-%.2f s (%.2f s)" % (longest[0], longest[1], longest[1] - longest[0])))
    if o["song"] and count:
        broken.append("%d windows under %.0f dBFS" % (count, HOLE_LEVEL))
    print("  side/mid        %7.1f dB" % side_mid(left, right, end))
    print("  loudness range  %7.1f dB" % loudness_range(left, right, rate, start, end))
    if o["module"] is not None:
        means = sample_means(o["module"])
        worst = max(means, key=lambda m: abs(m[1]), default=("none", 0.0))
        print("  samples         %7d, the furthest mean from the midpoint %+.2f (%s)"
              % (len(means), worst[1], worst[0]))
        for name, mean in means:
            if abs(mean) > 0.5:
                broken.append("sample %s has its mean %+.2f from the midpoint" % (name, mean))
        if o["channel"] is not None:
            t = first_note_time(o["module"], o["channel"])
            print("  first note      %s on channel %d" % (
                "none" if t is None else "%.2f s" % t, o["channel"]))
    if o["check"]:
        for b in broken:
            print("  BROKEN: " + b)
        if broken:
            sys.exit(1)
        print("  every rule holds")


if __name__ == "__main__":
    main()
