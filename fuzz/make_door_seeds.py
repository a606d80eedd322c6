#!/usr/bin/env python3
"""Writes the small seeds of the door's and doorstory's readers into fuzz/corpus/: drop files,
a language file, LIMITS.RA and PageStat.RA, display files, door command lines, packer
trailers and PCX bodies, all of our own making. Run from the project root."""
import struct
from pathlib import Path

CORPUS = Path("fuzz/corpus")
SIGNATURE = b"(c) Millrace 1995 The Millrace File Packer"


def write(harness, name, data):
    folder = CORPUS / harness
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(bytes(data))


def pstring(b, at, text, max_len):
    b[at] = min(len(text), max_len)
    b[at + 1:at + 1 + len(text)] = text


def exitinfo():
    b = bytearray(2363)
    struct.pack_into("<H", b, 0, 2400)
    pstring(b, 10, b"Wyn Tellan", 35)
    pstring(b, 46, b"Brae Holm", 35)
    write("exitinfo", "local-call.bbs", b)
    short = bytearray(b[:300])
    write("exitinfo", "cut-short.bbs", short)
    long_strings = bytearray(b)
    for at in (10, 46, 82):
        long_strings[at] = 255  # a length past the field
    write("exitinfo", "overlong-strings.bbs", long_strings)


def door32():
    lines = [b"2", b"5", b"38400", b"Quern Host 1.0", b"7", b"Wyn Tellan", b"Wyn", b"100",
             b"45", b"1", b"3"]
    write("door32", "telnet.sys", b"\r\n".join(lines) + b"\r\n")
    write("door32", "local-lf.sys", b"\n".join([b"0", b"0", b"0"] + lines[3:]) + b"\n")
    write("door32", "short.sys", b"\r\n".join(lines[:6]))
    write("door32", "bad-emulation.sys", b"\r\n".join(lines[:9] + [b"9", b"1"]))


def door_sys():
    lines = [b"COM1:", b"38400", b"8", b"2", b"38400", b"Y", b"Y", b"Y", b"Y", b"Wyn Tellan",
             b"Brae Holm", b"555-0101", b"555-0102", b"", b"100", b"12", b"03/14/26", b"2700",
             b"45", b"GR", b"24", b"Y", b"", b"0", b"", b"7", b"Z", b"3", b"9", b"0", b"0",
             b"06/15/70", b"", b"", b"", b"Wyn", b"", b"Y", b"N", b"Y", b"7", b"0", b"",
             b"", b"21:30", b"0", b"0", b"300", b"900", b"a caller of the mill", b"0", b"8"]
    write("door_sys", "remote.sys", b"\r\n".join(lines) + b"\r\n")
    local = [b"COM0:", b"0"] + lines[2:19] + [b"NG"] + lines[20:31]
    write("door_sys", "local-short-form.sys", b"\n".join(local) + b"\n")
    write("door_sys", "cut-at-40.sys", b"\r\n".join(lines[:40]))
    write("door_sys", "bad-graphics.sys", b"\r\n".join(lines[:19] + [b"VT"] + lines[20:]))
    write("door_sys", "rip-ctrl-z.sys", b"\r\n".join(lines[:19] + [b"RIP"] + lines[20:]) + b"\x1a junk")


def dorinfo():
    lines = [b"The Mill BBS", b"Brae", b"Holm", b"COM2", b"19200 BAUD,N,8,1", b"0", b"WYN",
             b"TELLAN", b"Brae Holm", b"1", b"100", b"45", b"-1"]
    write("dorinfo", "remote.def", b"\r\n".join(lines) + b"\r\n")
    write("dorinfo", "local-avatar.def", b"\n".join(lines[:3] + [b"COM0", b"0 BAUD,N,8,1"] + lines[5:9] + [b"2"] + lines[10:12]))
    write("dorinfo", "short.def", b"\r\n".join(lines[:8]))
    write("dorinfo", "bad-speed.def", b"\r\n".join(lines[:4] + [b"fast,N,8,1"] + lines[5:]))


def lang_file():
    texts = [b"Press `A15:ENTER`A7: to go on", b"Yes", b"No", b"Time left: @"]
    count = len(texts) + 1
    first = 2 + 2 * count
    index, body = [], bytearray()
    for t in texts:
        offset = first + len(body)
        index.append(offset + (offset >> 8) if offset < 0xFF00 else offset)
        body += bytes([len(t)]) + t
    b = struct.pack("<H", 0) + struct.pack("<" + "H" * len(index), *index)
    b += struct.pack("<H", first + len(body))
    write("lang_file", "small.ral", b + body)
    write("lang_file", "index-past-end.ral", struct.pack("<HHH", 0, 0xFFFF, 4) + b"\x03abc")


def limits():
    def record(security, minutes, kb):
        r = bytearray(80)
        struct.pack_into("<HH", r, 0, security, minutes)
        for at in range(4, 80, 2):
            struct.pack_into("<H", r, at, kb)
        return r
    file = record(10, 30, 100) + record(100, 60, 500) + record(100, 90, 900) + record(255, 0, 0)
    write("limits", "levels.ra", struct.pack("<H", 100) + file)
    write("limits", "ends-inside.ra", struct.pack("<H", 5000) + file[:130])


def pagestat():
    write("pagestat", "mode.ra", b"2\r\n09:00\x0022:30\x0013:15")
    write("pagestat", "not-a-number.ra", b"x\x0023:00\x0001:00\x0000:30")
    write("pagestat", "over-midnight.ra", b"65536\r\n22:00\x0006:00\x0023:59")


def display_lines():
    screen = b"".join(b"line %d\r\n" % n for n in range(30))
    write("display_lines", "thirty-lines.ans", struct.pack("<H", 24) + screen)
    write("display_lines", "wide.ans", struct.pack("<H", 25) + b"x" * 200 + b"\b\b\r\x07\x0c" * 4)
    write("display_lines", "huge-screen.ans", struct.pack("<H", 300) + b"\n" * 400)
    write("display_lines", "no-screen.ans", struct.pack("<H", 0) + b"\x1b[2J\x1b[1;31mhi\n")


def door_options():
    write("door_options", "drop-folder.cmd", b"/DC:\\BBS\\NODE1 /N1 /P2")
    write("door_options", "local.cmd", b"/L /SC:\\RA /GDOOR*N.LOG /AENGLISH.RAL /I0")
    write("door_options", "door32.cmd", b'/D"C:\\BBS\\DOOR32.SYS" /T.\\TEXT /I65536')
    write("door_options", "help.cmd", b"/?")
    write("door_options", "bad.cmd", b"/Q /N /P999")


def trailer(directory, count):
    return (bytes([count]) + struct.pack("<25i", *directory) + bytes([len(SIGNATURE)])
            + SIGNATURE)


def packed_trailer():
    program = b"MZ" + bytes(62)
    good = [0, 64, 64 + 65000] + [64 + 65000] * 22
    write("packed_trailer", "one-member.exe", program + trailer(good, 1))
    write("packed_trailer", "backwards.exe", program + trailer([0, 9999, 5] + [0] * 22, 2))
    write("packed_trailer", "torn-signature.exe", program + trailer(good, 1)[:-3] + b"XYZ")
    write("packed_trailer", "huge-count.exe", trailer([-1] * 25, 255))


def picture_body():
    write("picture_body", "runs.pcx", bytes([0xC5, 7, 3, 0xFF, 1, 0xC0, 9]) * 50)
    write("picture_body", "cut-run.pcx", bytes([0xC1, 2]) * 10 + bytes([0xFF]))
    write("picture_body", "full.pcx", bytes([0xFF, 4]) * (320 * 200 // 63 + 2))


def door_keys():
    write("door_keys", "cursor-keys.txt", b"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[Kab\r")
    write("door_keys", "controls.txt", b"\x01\x03\x06\x07\x12\x16\x7f\x00\x3b")
    write("door_keys", "cut-escape.txt", b"x\x1b[")
    write("door_keys", "lone-nul.txt", b"y\x00")
    write("door_keys", "flood.txt", b"k" * 600)
    write("door_keys", "plain.txt", b"hello world 123")


def display_file():
    pages = b"".join(b"\x1b[1;3%dmline %d\r\n" % (n % 8, n) for n in range(60))
    write("display_file", "pages-answered.ans", bytes([3]) + b"YNC" + pages)
    write("display_file", "hot-key.ans", bytes([1]) + b"Q" + pages)
    write("display_file", "short.asc", bytes([0]) + b"one line\r\n\x0cform feed\x08\x07")
    write("display_file", "empty.asc", bytes([0]))


def pcx(width_runs, palette_step=1):
    """A small PCX: the 128-byte header, a run-length body and the 769-byte palette tail."""
    header = bytearray(128)
    header[0:4] = bytes([10, 5, 1, 8])
    struct.pack_into("<HHHH", header, 4, 0, 0, 319, 199)
    body = bytearray()
    for colour, count in width_runs:
        while count:
            n = min(count, 63)
            body += bytes([0xC0 | n, colour])
            count -= n
    palette = bytes([12]) + bytes((i * palette_step) % 256 for i in range(768))
    return bytes(header) + bytes(body) + palette


def picture_file():
    write("picture_file", "stripes.dat", pcx([(c, 320) for c in range(0, 200, 8)]))
    write("picture_file", "header-only.dat", bytes(128))
    write("picture_file", "no-palette.dat", pcx([(3, 2000)])[:-769])
    write("picture_file", "literal-pixels.dat", bytes(128) + bytes(range(0xC0)) * 4 + bytes(769))


def packed_program():
    program = b"MZ" + bytes(62)
    picture = pcx([(9, 640), (1, 640)], 3)
    start, end = len(program), len(program) + len(picture)
    good = [start, end] + [end] * 23
    write("packed_program", "one-picture.exe", program + picture + trailer(good, 1))
    write("packed_program", "past-the-end.exe", program + picture + trailer([start, 10**9] + [0] * 23, 1))
    write("packed_program", "negative.exe", program + picture + trailer([-5000, -1] + [0] * 23, 1))
    write("packed_program", "unpacked.exe", program + picture)
    write("packed_program", "trailer-only.exe", trailer(good, 1))


for seed in (picture_file, packed_program, door_keys, display_file, exitinfo, door32, door_sys, dorinfo, lang_file, limits, pagestat, display_lines, door_options,
             packed_trailer, picture_body):
    seed()
