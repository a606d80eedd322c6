#!/usr/bin/env python3
"""The release's module, as the intro plays it on each card it supports and as the whole
song renders in each output form, keeps the music's rules as analyse_audio.py --check
applies them: level and peaks without clipping, the last chord ringing through the closing
screen and silent at the show's last frame, no hole in the song, a written ending that dies
away before the loop, and samples without DC. A small render that breaks the rules shows
the checker refuses it, naming each one.

usage: release_music.py BUILD_DIR SOURCE_DIR
"""

import array
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave

# The cards the intro supports, as its README starts them.
CARDS = [("2.00", "A220 I5 D1 T3"), ("3.02", "A240 I10 D0 T4"), ("4.05", "A220 I5 D1 H5 T6")]
# The song as those cards put it out: 8-bit mono and stereo at 21739 Hz, 16-bit stereo.
SONG_FORMS = [[], ["--8bit", "--rate=21739"], ["--8bit", "--mono", "--rate=21739"]]

failures = []


def check(ok, what, detail=""):
    if not ok:
        failures.append(what)
        print("FAIL: " + what + ("\n" + detail if detail else ""))


def analyse(analyser, wav, *options):
    run = subprocess.run([sys.executable, analyser, wav, *options, "--check"],
                         capture_output=True, text=True, timeout=300)
    return run.returncode, run.stdout + run.stderr


def write_broken_song(path):
    """A second of a tone driven into full scale, half a second of nothing, a second of the
    tone again cut off at its loudest."""
    rate = 8000
    frames = array.array("h")
    tone = [max(-32768, min(32767, round(40000 * math.sin(2 * math.pi * 220 * i / rate))))
            for i in range(rate)]
    for v in tone + [0] * (rate // 2) + tone:
        frames.extend((v, v))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames.tobytes())


def main(build, source):
    analyser = os.path.join(source, "content", "tools", "analyse_audio.py")
    module = os.path.join(build, "content", "cp-quern.s3m")
    intro = os.path.join(build, "intro", "intro")
    s3m2wav = os.path.join(build, "module", "s3m2wav")
    for needed in (module, intro, s3m2wav):
        if not os.path.exists(needed):
            print("skipped: %s is not built" % needed)
            return 77
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(module, os.path.join(tmp, "cp-quern.s3m"))
        for sb, blaster in CARDS:
            wav = os.path.join(tmp, "intro-%s.wav" % sb)
            run = subprocess.run([intro, "--clock=sim", "--display=none", "--sb=" + sb,
                                  "--blaster=" + blaster, "--audio=wav:" + wav, "--dir=" + tmp],
                                 capture_output=True, text=True, timeout=300)
            check(run.returncode == 0, "the intro runs on the %s" % sb, run.stdout + run.stderr)
            if run.returncode == 0:
                code, report = analyse(analyser, wav, "--ring", "13.5", "14.4", "--module", module)
                check(code == 0, "the intro's music keeps its rules on the %s" % sb, report)
        for form in SONG_FORMS:
            wav = os.path.join(tmp, "song.wav")
            run = subprocess.run([s3m2wav, *form, module, wav], capture_output=True, text=True,
                                 timeout=300)
            what = "the song rendered %s" % (" ".join(form) or "16-bit stereo")
            check(run.returncode == 0, what, run.stdout + run.stderr)
            if run.returncode == 0:
                code, report = analyse(analyser, wav, "--song", "--module", module)
                check(code == 0, what + " keeps its rules", report)

        broken = os.path.join(tmp, "broken.wav")
        write_broken_song(broken)
        code, report = analyse(analyser, broken, "--song")
        check(code == 1, "the checker refuses a broken song", report)
        for rule in ("clipped", "windows under -50 dBFS", "the last 300 ms", "the last 5 ms"):
            check(rule in report, "the checker names '%s'" % rule, report)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
