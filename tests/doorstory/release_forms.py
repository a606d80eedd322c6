#!/usr/bin/env python3
"""doorstory's two release forms, run as a person runs them: the picture the program shows
in mode 13h (from --dump-at screen dumps) equals quernaxe.dat as PIL and ImageMagick decode
it, pixel for pixel and colour for colour; the packed form carries exactly that file; the
trailer wins over a picture file beside it; a trailer with one character changed falls back
to the file; with neither the program ends with run-time error 2.

usage: release_forms.py BUILD_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

DUMP_TIMES = list(range(20000, 32001, 250))
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def decoded(path):
    """Indices, 8-bit palette and RGB bytes of a PCX file as PIL reads it."""
    im = Image.open(path)
    im.load()
    check(im.format == "PCX" and im.mode == "P" and im.size == (320, 200),
          "%s is a 320x200 8-bit PCX for PIL (%s %s %s)" % (path, im.format, im.mode, im.size))
    palette = im.getpalette()[:768]
    palette += [0] * (768 - len(palette))
    return im.tobytes(), palette, im.convert("RGB").tobytes()


def run(program, folder, tag):
    """Runs one form on the sim clock; the exit code and the mode-13h dumps (bin, png)."""
    base = os.path.join(folder, tag)
    r = subprocess.run([program, "--display=none", "--clock=sim", "--dir=" + folder,
                        "--dump-cells=" + base + ".bin", "--dump-screen=" + base + ".png",
                        "--dump-at=" + ",".join("%dms" % t for t in DUMP_TIMES)],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    shots = []
    for t in DUMP_TIMES:
        if not os.path.exists("%s-%dms.bin" % (base, t)):
            continue  # the program had ended
        with open("%s-%dms.bin" % (base, t), "rb") as f:
            data = f.read()
        if len(data) == 64000 + 768:
            shots.append((t, data, "%s-%dms.png" % (base, t)))
    return r.returncode, shots, r.stdout.decode("utf-8", "replace")


def expect_picture(shots, indices, palette, rgb, what):
    check(len(shots) >= 11, "%s: mode 13h for about 3000 ms (%d dumps 250 ms apart)" % (what, len(shots)))
    if not shots:
        return
    t, data, png = shots[len(shots) // 2]
    check(data[:64000] == indices, "%s: the pixels at %d ms are the file's" % (what, t))
    check(list(data[64000:]) == [v >> 2 for v in palette],
          "%s: the DAC at %d ms is the file's palette in 6 bits" % (what, t))
    shown = Image.open(png).convert("RGB")
    check(shown.size == (640, 400), "%s: the mode 13h screenshot is 640x400" % what)
    small = shown.resize((320, 200), Image.NEAREST).tobytes()
    # The DAC holds 6 bits of each component; the screen shows them spread over 8 again.
    six = bytes(((v >> 2) << 2) | (v >> 6) for v in palette)
    want = b"".join(six[3 * i:3 * i + 3] for i in indices)
    check(small == want, "%s: the screenshot at %d ms shows the file's colours" % (what, t))
    if palette == list(six):
        check(small == rgb, "%s: a 6-bit palette is shown exactly as PIL decodes it" % what)


def main(build):
    release = os.path.join(build, "doorstory", "release")
    picture = os.path.join(release, "with-data", "quernaxe.dat")
    packer = os.path.join(build, "doorstory", "pack_files")

    ident = subprocess.run(["identify", "-format", "%m %w %h %r", "pcx:" + picture],
                           stdout=subprocess.PIPE, check=True).stdout.decode()
    check(ident.startswith("PCX 320 200") and "PseudoClass" in ident,
          "ImageMagick sees a 320x200 palette PCX: " + ident)
    indices, palette, rgb = decoded(picture)
    magick = subprocess.run(["convert", "pcx:" + picture, "-depth", "8", "rgb:-"],
                            stdout=subprocess.PIPE, check=True).stdout
    check(magick == rgb, "ImageMagick and PIL decode the picture alike")
    check(len(set(indices)) > 100, "the picture uses its palette (%d colours)" % len(set(indices)))

    with tempfile.TemporaryDirectory() as tmp:
        listing = subprocess.run([packer, "list", os.path.join(release, "packed", "doorstory")],
                                 stdout=subprocess.PIPE, check=True).stdout.decode().split("\n")
        size = os.path.getsize(picture)
        check(len(listing) >= 2 and listing[1].split()[0] == "1" and listing[1].split()[2] == str(size)
              and (len(listing) == 2 or not listing[2].strip()),
              "the packed form holds one member, the picture file: " + " | ".join(listing))
        out = os.path.join(tmp, "extracted")
        subprocess.run([packer, "extract", os.path.join(release, "packed", "doorstory"), "1", out], check=True)
        with open(out, "rb") as a, open(picture, "rb") as b:
            check(a.read() == b.read(), "the member extracted is the picture file, byte for byte")

        # The packer refuses what it cannot do and says why.
        packed = os.path.join(release, "packed", "doorstory")
        bad = os.path.join(tmp, "bad")
        with open(packed, "rb") as f:
            data = bytearray(f.read())
        data[-143 + 4:-143 + 8] = (len(data) + 5000).to_bytes(4, "little")  # D[1] past the end
        with open(bad, "wb") as f:
            f.write(data)
        for args, why in (([packer, "append", os.path.join(tmp, "twice"), packed, picture], "already carries"),
                          ([packer, "list", picture], "no packed files"),
                          ([packer, "list", bad], "outside the packed data"),
                          ([packer, "extract", packed, "2", out], "no member 2"),
                          ([packer, "extract", packed, "0", out], "no member 0")):
            r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            check(r.returncode == 1 and why in r.stderr.decode(),
                  "pack_files %s: %s (%s)" % (args[1], why, r.stderr.decode().strip()))

        # A different picture, written by PIL's own PCX encoder (its body, like any the
        # program reads, within one 65535-byte block).
        other = Image.new("P", (320, 200))
        other.putpalette([v for i in range(256) for v in (i, 255 - i, (i * 7) % 256)])
        other.putdata([(x // 16 * 13 + y) % 256 for y in range(200) for x in range(320)])
        other_path = os.path.join(tmp, "other.pcx")
        other.save(other_path, format="PCX")
        o_indices, o_palette, o_rgb = decoded(other_path)

        for form in ("with-data", "packed"):
            folder = os.path.join(tmp, form)
            shutil.copytree(os.path.join(release, form), folder)
            code, shots, _ = run(os.path.join(folder, "doorstory"), folder, "shot")
            check(code == 0, "%s: exit code 0 (got %d)" % (form, code))
            expect_picture(shots, indices, palette, rgb, form)

        folder = os.path.join(tmp, "packed")
        shutil.copy(other_path, os.path.join(folder, "quernaxe.dat"))
        code, shots, _ = run(os.path.join(folder, "doorstory"), folder, "wins")
        check(code == 0, "packed beside another picture: exit code 0")
        expect_picture(shots, indices, palette, rgb, "the trailer wins over quernaxe.dat")

        changed = os.path.join(folder, "changed")
        with open(os.path.join(folder, "doorstory"), "rb") as f:
            exe = bytearray(f.read())
        exe[-1] ^= 0x20  # "...Packer" -> "...PackeR"
        with open(changed, "wb") as f:
            f.write(exe)
        os.chmod(changed, 0o755)
        code, shots, _ = run(changed, folder, "changed")
        check(code == 0, "a changed trailer: exit code 0")
        expect_picture(shots, o_indices, o_palette, o_rgb, "a changed trailer falls back to quernaxe.dat")

        alone = os.path.join(tmp, "alone")
        os.mkdir(alone)
        shutil.copy(os.path.join(release, "with-data", "doorstory"), alone)
        code, _, said = run(os.path.join(alone, "doorstory"), alone, "alone")
        check(code == 2, "no trailer and no quernaxe.dat: run-time error 2 (got %d)" % code)
        check("Runtime error 2" in said, "the person is told: " + said.strip()[-60:])

    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
