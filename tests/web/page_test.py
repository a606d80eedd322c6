#!/usr/bin/python3
"""The page in a real browser (headless Chromium through chromedriver), held to the native
programs: on the sim clock the canvas at chosen virtual times equals the native --dump-at
PNG pixel for pixel, and the intro's sound as the worklet receives it equals the native
--audio=wav render sample for sample; on the real clock the intro's show keeps its length,
the worklet never runs dry and no task holds the page for long. Every program starts from
the menu and comes back to it, and the console shows no error.

    page_test.py NATIVE_BUILD SITE [--only NAME]...

NATIVE_BUILD is a native build tree with the four programs and the release files, SITE the
browser build's site folder (build-web/site). scripts/web_test.sh runs it.
"""

import argparse
import base64
import http.server
import io
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import wave
from functools import partial

from PIL import Image, ImageChops
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PROGRAM_KEYS = {"intro": "1", "doorstory": "2", "storyview": "3", "scroller": "4"}
# Generous bounds on a loaded machine; a healthy run takes a fraction of each.
LOAD_TIMEOUT = 60
SIM_RUN_TIMEOUT = 120
# The intro's show on the real clock: its length natively, and how far the page may stray.
SHOW_SECONDS = 14.5
SHOW_TOLERANCE = 0.3
LONG_TASK_MS = 50

# The screens compared with the native program's: program, the page address's options (the
# same as the native command line's), the virtual times.
SCREEN_CASES = [
    ("intro", {}, ["2s", "14.2s"]),  # the title, the closing screen
    # Each script ends the program, as the native run stops at a wait no input can end.
    ("scroller", {"keys": "wait 500ms; Down; Down; Down; PgDn; wait 300ms; Up; wait 1s; Esc"},
     ["1.5s"]),
    # The first page, then the story read on with the pointer on the bottom row a while.
    ("storyview", {"mouse": "wait 4s; move 40,25; wait 2s; move 40,12; wait 2s; buttons both"},
     ["3.5s", "7s"]),
    ("doorstory", {}, ["25s"]),  # the picture in mode 13h
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(site):
    port = free_port()
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", port), partial(QuietHandler, directory=site))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/index.html" % port


def open_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--disable-dev-shm-usage", "--user-data-dir=" + profile,
             "--window-size=1024,768"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    for flag in flags:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_script_timeout(LOAD_TIMEOUT)
    return driver


def wait_for(driver, script, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.05)
    raise Failure("timed out after %d s waiting for %s" % (timeout, what))


def page_address(base, options):
    from urllib.parse import urlencode
    return base + ("?" + urlencode(options) if options else "")


def open_page(driver, base, options):
    """Loads the page and clicks "click to start"; returns once the menu is up."""
    driver.get(page_address(base, options))
    start = driver.find_element(By.ID, "start")
    shown = driver.execute_script("return arguments[0].innerText", start)
    check("click to start" in shown, "the page does not say \"click to start\"")
    start.click()
    wait_for(driver, "return quern.state !== 'waiting for a click'", LOAD_TIMEOUT, "the menu")


def run_to_end(driver, timeout):
    wait_for(driver, "return quern.ended.length > 0", timeout, "the program's end")
    return driver.execute_script("return quern.ended[0]")


def console_errors(driver):
    return [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def native_dumps(build, program, options, times, folder):
    """The native program's --dump-at screens on the sim clock, as PIL images by time."""
    args = [os.path.join(build, program, program), "--clock=sim", "--display=none",
            "--dir=" + release_dir(build, program),
            "--dump-screen=" + os.path.join(folder, program + ".png"),
            "--dump-at=" + ",".join(times)]
    args += ["--%s=%s" % (k, v) for k, v in options.items()]
    subprocess.run(args, check=True, timeout=SIM_RUN_TIMEOUT, stdout=subprocess.DEVNULL)
    shots = {}
    for t in times:
        ms = round(seconds(t) * 1000)
        shots[ms] = Image.open(os.path.join(folder, "%s-%dms.png" % (program, ms))).convert("RGB")
    return shots


def release_dir(build, program):
    return os.path.join(build, "content" if program == "intro" else "doorstory")


def seconds(text):
    return float(text[:-2]) / 1000 if text.endswith("ms") else float(text[:-1])


def test_menu_round_trips(driver, base):
    """Each program starts from the menu (by its number) and Esc brings the menu back; the
    first one starts again after the others, in a module of its own."""
    open_page(driver, base, {})
    runs = list(PROGRAM_KEYS.items()) + [("intro", PROGRAM_KEYS["intro"])]
    for n, (program, key) in enumerate(runs):
        driver.find_element(By.TAG_NAME, "body").send_keys(key)
        wait_for(driver, "return quern.firstFrameMs !== null && quern.running === '%s'" % program,
                 LOAD_TIMEOUT, program + "'s first frame")
        check(not driver.find_element(By.ID, "stage").get_attribute("hidden"),
              program + ": the screen is not shown")
        first = driver.execute_script("return [quern.loadMs, quern.firstFrameMs]")
        print("  %s: main after %.0f ms, first frame after %.0f ms (fetch and compile "
              "included)" % (program, first[0], first[1]))
        time.sleep(0.5)  # let it run a while
        driver.find_element(By.ID, "screen").send_keys(Keys.ESCAPE)
        wait_for(driver, "return quern.ended.length > %d" % n, SIM_RUN_TIMEOUT, program + "'s end")
        wait_for(driver, "return !document.getElementById('menu').hidden", LOAD_TIMEOUT,
                 "the menu after " + program)
        ended = driver.execute_script("return quern.ended[%d]" % n)
        check(ended["program"] == program, "ended %s, not %s" % (ended["program"], program))


def test_screens(driver, base, build, scratch, only):
    for program, options, times in SCREEN_CASES:
        if only and program not in only:
            continue
        shots = native_dumps(build, program, options, times, scratch)
        page_options = dict(options, program=program, clock="sim")
        page_options["dump-at"] = ",".join(times)
        open_page(driver, base, page_options)
        run_to_end_or_times(driver, [round(seconds(t) * 1000) for t in times])
        dumps = driver.execute_script("return quern.dumps")
        for ms, expected in shots.items():
            check(str(ms) in dumps, "%s: no capture at %d ms" % (program, ms))
            png = base64.b64decode(dumps[str(ms)].split(",", 1)[1])
            got = Image.open(io.BytesIO(png)).convert("RGB")
            check(got.size == expected.size,
                  "%s at %d ms: canvas %s, native %s" % (program, ms, got.size, expected.size))
            box = ImageChops.difference(got, expected).getbbox()
            if box is not None:
                got.save(os.path.join(scratch, "%s-%dms-page.png" % (program, ms)))
            check(box is None, "%s at %d ms: the canvas differs from the native dump in %s"
                  " (both kept in %s)" % (program, ms, box, scratch))
        print("  %s: %d screens equal" % (program, len(shots)))


def run_to_end_or_times(driver, times_ms):
    wanted = " && ".join("('%d' in quern.dumps)" % t for t in times_ms)
    wait_for(driver, "return quern.ended.length > 0 || (%s)" % wanted, SIM_RUN_TIMEOUT,
             "the captures")


def canvas_image(driver):
    url = driver.execute_script("return document.getElementById('screen').toDataURL()")
    return Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))).convert("RGB")


def wait_for_canvas(driver, expected, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        got = canvas_image(driver)
        if got.size == expected.size and ImageChops.difference(got, expected).getbbox() is None:
            return
        time.sleep(0.2)
    diff = ImageChops.difference(got, expected).getbbox() if got.size == expected.size else None
    got.save(os.path.join(tempfile.gettempdir(), "quern-web-last-canvas.png"))
    raise Failure("the canvas never showed %s (last %s, differing in %s)" % (what, got.size, diff))


def beyond_one_cell(a, b):
    """Whether two text screens differ in more than one cell (the cursor blinks in one)."""
    box = ImageChops.difference(a, b).getbbox()
    return box is not None and (box[2] - box[0] > 9 or box[3] - box[1] > 16)


def test_page_input(driver, base, build, scratch):
    """Keys and the mouse from the page reach the program as the window gives them: on the
    real clock, scroller after End shows what the native program shows after a scripted End,
    and storyview reads on once the page's pointer is on the bottom row."""
    end = native_dumps(build, "scroller", {"keys": "wait 500ms; End; wait 1s; Esc"}, ["1s"],
                       scratch)[1000]
    open_page(driver, base, {"program": "scroller"})
    wait_for(driver, "return quern.firstFrameMs !== null", LOAD_TIMEOUT, "scroller's screen")
    driver.find_element(By.ID, "screen").send_keys(Keys.END)
    wait_for_canvas(driver, end, 20, "scroller's last rows after End")
    driver.find_element(By.ID, "screen").send_keys(Keys.ESCAPE)
    run_to_end(driver, LOAD_TIMEOUT)

    # The first page stands still until the pointer is held on the bottom row.
    open_page(driver, base, {"program": "storyview"})
    wait_for(driver, "return quern.firstFrameMs !== null", LOAD_TIMEOUT, "storyview's screen")
    time.sleep(6)  # its start (about 4 s) is over
    first_page = canvas_image(driver)
    time.sleep(1)
    check(not beyond_one_cell(canvas_image(driver), first_page),
          "storyview's first page does not stand still")
    canvas = driver.find_element(By.ID, "screen")
    box = driver.execute_script("var r = arguments[0].getBoundingClientRect();"
                                "return [r.width, r.height]", canvas)
    column, row = 40, 25  # the middle of the bottom row
    x = ((column - 1) * 9 + 4.5) / 720 * box[0] - box[0] / 2
    y = ((row - 1) * 16 + 8) / 400 * box[1] - box[1] / 2
    ActionChains(driver).move_to_element_with_offset(canvas, int(x), int(y)).perform()
    deadline = time.monotonic() + 20
    while not beyond_one_cell(canvas_image(driver), first_page):
        check(time.monotonic() < deadline, "storyview did not read on with the pointer on the "
              "bottom row")
        time.sleep(0.2)
    canvas.send_keys(Keys.ESCAPE)
    run_to_end(driver, LOAD_TIMEOUT)
    print("  scroller took End, storyview the pointer on its bottom row, from the page")


def test_intro_sound(driver, base, build, scratch):
    wav_path = os.path.join(scratch, "intro.wav")
    subprocess.run([os.path.join(build, "intro", "intro"), "--clock=sim", "--display=none",
                    "--dir=" + release_dir(build, "intro"), "--audio=wav:" + wav_path],
                   check=True, timeout=SIM_RUN_TIMEOUT)
    with wave.open(wav_path) as w:
        rate = w.getframerate()
        check(w.getnchannels() == 2 and w.getsampwidth() == 2, "the native render is not "
              "16-bit stereo")
        expected = w.readframes(w.getnframes())
    # At the card's own rate the page's rate conversion passes the frames through untouched.
    open_page(driver, base, {"program": "intro", "clock": "sim", "record-audio": "1",
                             "sample-rate": str(rate)})
    rate_used = driver.execute_script("return quern.audio && quern.audio.ctx.sampleRate")
    check(rate_used == rate, "the audio context runs at %s Hz, not %d" % (rate_used, rate))
    ended = run_to_end(driver, SIM_RUN_TIMEOUT)
    check(ended["code"] == 0, "intro ended with code %s" % ended["code"])
    got = base64.b64decode(driver.execute_async_script("quern.takeAudio().then(arguments[0])"))
    if got != expected:
        first = next((i for i in range(min(len(got), len(expected))) if got[i] != expected[i]),
                     min(len(got), len(expected)))
        raise Failure("the worklet received %d frames, the native render has %d; first "
                      "difference at frame %d" % (len(got) // 4, len(expected) // 4, first // 4))
    print("  intro: %d frames at %d Hz equal" % (len(got) // 4, rate))


def test_intro_real_clock(driver, base):
    # A context rate other than the card's, so the frames go through the rate conversion.
    open_page(driver, base, {"program": "intro", "sample-rate": "48000"})
    ended = run_to_end(driver, 60)
    time.sleep(0.5)  # the worklet plays out what it holds and reports
    stats = driver.execute_script(
        "return {load: quern.loadMs, first: quern.firstFrameMs, under: quern.underruns,"
        " tasks: quern.longTasks, played: quern.played, rate: quern.audio.ctx.sampleRate}")
    # From the program's start (its main, after fetching and compiling) to its end.
    show = (ended["wallMs"] - stats["load"]) / 1000
    print("  intro on the real clock: %.3f s (load %.0f ms, first frame %.0f ms), %d frames "
          "played at %d Hz, %d underruns, long tasks %s"
          % (show, stats["load"], stats["first"], stats["played"], stats["rate"],
             stats["under"], stats["tasks"]))
    check(ended["code"] == 0, "intro ended with code %s" % ended["code"])
    check(abs(show - SHOW_SECONDS) <= SHOW_TOLERANCE,
          "the show lasted %.3f s, not %.1f +- %.1f s" % (show, SHOW_SECONDS, SHOW_TOLERANCE))
    check(stats["under"] == 0, "the worklet ran dry %d times" % stats["under"])
    # The speaker really played the show (a context that never ran would never run dry).
    check(stats["played"] >= 0.95 * SHOW_SECONDS * stats["rate"],
          "the worklet played only %d frames at %d Hz" % (stats["played"], stats["rate"]))
    check(not [t for t in stats["tasks"] if t > LONG_TASK_MS],
          "tasks over %d ms: %s" % (LONG_TASK_MS, stats["tasks"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("native_build")
    parser.add_argument("site")
    parser.add_argument("--only", action="append", default=[],
                        help="menu, screens, input, sound, realtime, or a program for screens")
    parser.add_argument("--attempts", type=int, default=2,
                        help="tries of the real-clock test (the machine may be busy)")
    args = parser.parse_args()
    server, base = serve(args.site)
    scratch = tempfile.mkdtemp(prefix="quern-web-")
    failures = []
    only = set(args.only)
    programs = only & set(PROGRAM_KEYS)

    def run(name, test, attempts=1):
        if only and name not in only and not (name == "screens" and programs):
            return
        for attempt in range(1, attempts + 1):
            profile = tempfile.mkdtemp(prefix="quern-chromium-")
            driver = open_browser(profile)
            try:
                test(driver)
                errors = console_errors(driver)
                check(not errors, "console errors: %s" % errors)
                print("ok   %s" % name)
                return
            except (Failure, subprocess.SubprocessError, OSError) as e:
                print("FAIL %s (try %d of %d): %s" % (name, attempt, attempts, e))
                if attempt == attempts:
                    failures.append(name)
            finally:
                driver.quit()

    run("menu", lambda d: test_menu_round_trips(d, base))
    run("screens", lambda d: test_screens(d, base, args.native_build, scratch, programs))
    run("input", lambda d: test_page_input(d, base, args.native_build, scratch))
    run("sound", lambda d: test_intro_sound(d, base, args.native_build, scratch))
    run("realtime", lambda d: test_intro_real_clock(d, base), attempts=args.attempts)
    server.shutdown()
    if failures:
        print("failed: %s (files in %s)" % (", ".join(failures), scratch))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
