#!/usr/bin/env python3
"""doorstory's content tools refuse broken sources with a message that names the place: the
story-line checker for each rule, the scene painter for a bad command or palette, the PCX
writer for a body the program could not read in one block.

usage: content_tools.py SOURCE_DIR
"""

import os
import random
import subprocess
import sys
import tempfile

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def story_with(lines):
    return "".join("|%s|\n" % l for l in lines)


def main(source):
    tools = os.path.join(source, "content", "tools")
    python = sys.executable
    with open(os.path.join(source, "content", "doorstory", "story.txt")) as f:
        good = [l.rstrip("\n")[1:-1] for l in f if l.startswith("|")]
    check(len(good) == 25, "the release's story has 25 lines")
    with tempfile.TemporaryDirectory() as tmp:
        def story_run(lines, *extra):
            path = os.path.join(tmp, "story.txt")
            with open(path, "w") as f:
                f.write(story_with(lines) + "".join(extra))
            return subprocess.run([python, os.path.join(tools, "story_lines.py"), path, "s",
                                   os.path.join(tmp, "s.cpp"), os.path.join(tmp, "s.h")],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        r = story_run(good)
        check(r.returncode == 0, "the release's story passes: " + r.stderr.decode())
        cases = [
            ("24 lines", good[:24], "24 lines, not 25"),
            ("15 blanks on line 3", good[:2] + ["   " + good[2]] + good[3:], "line 3): 15 blanks in front"),
            ("12 blanks on line 1", [good[0][3:]] + good[1:], "line 1): 12 blanks in front, not 15"),
            ("no blank behind", good[:4] + [good[4].rstrip()] + good[5:], "line 5): 0 blanks behind"),
            ("two lines with two blanks", good[:5] + [good[5] + " "] + good[6:], "2 lines end in two blanks"),
            ("73 characters", good[:7] + [good[7] + "x" * (73 - len(good[7]) - 1) + " "] + good[8:],
             "line 8): 73 characters"),
            ("a line twice", good[:9] + [good[8]] + good[10:], "the lines must differ"),
            ("a tab", good[:10] + [good[10].replace(" ", "\t", 13)] + good[11:], "printable ASCII"),
        ]
        for what, lines, message in cases:
            r = story_run(lines)
            check(r.returncode == 1 and message in r.stderr.decode(),
                  "story %s: %s (%s)" % (what, message, r.stderr.decode().strip()[-120:]))
        r = story_run(good, "no bars here\n")
        check(r.returncode == 1 and "between two bars" in r.stderr.decode(), "a line without bars")

        def scene_run(text):
            path = os.path.join(tmp, "scene.txt")
            with open(path, "w") as f:
                f.write(text)
            return subprocess.run([python, os.path.join(tools, "draw_scene.py"), path,
                                   os.path.join(tmp, "out.pcx")],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        ramp = "ramp all 256 #000000 #ffffff\n"
        for what, text, message in (
                ("an unknown command", ramp + "circle #ffffff 1,1 2\n", "scene.txt:2: unknown command circle"),
                ("a bad colour", ramp + "rect #fff 0,0 10,10\n", "scene.txt:2: expected a colour"),
                ("a bad point", ramp + "rect #ffffff 0;0 10,10\n", "scene.txt:2: expected a point"),
                ("too few values", ramp + "rect #ffffff 0,0\n", "scene.txt:2: wrong number of values"),
                ("a short palette", "ramp all 200 #000000 #ffffff\nrect #ffffff 0,0 9,9\n", "200 colours, not 256")):
            r = scene_run(text)
            check(r.returncode == 1 and message in r.stderr.decode(),
                  "scene %s: %s (%s)" % (what, message, r.stderr.decode().strip()))
        # Noise codes to more than 65535 bytes of pixels: refused.
        rnd = random.Random(7)
        noise = "".join("rect #%02x%02x%02x %d,%d %d,%d\n" % (v, v, v, x, y, x + 1, y + 1)
                        for y in range(200) for x in range(320) for v in [rnd.randrange(256)])
        r = scene_run(ramp + noise)
        check(r.returncode == 1 and "more than the 65535" in r.stderr.decode(),
              "a picture too big for one read is refused (%s)" % r.stderr.decode().strip())
        r = scene_run(ramp + "gradient 0,0 320,200 #000000 #ffffff\n")
        check(r.returncode == 0, "a plain gradient paints: " + r.stderr.decode())

    print("%d failed" % len(failures) if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
