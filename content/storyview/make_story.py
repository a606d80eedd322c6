#!/usr/bin/env python3
"""Builds story.txt (the text storyview carries) from story.src.

The viewer needs every line to show exactly 79 characters once its "@X" colour codes are
taken out, CR LF line ends, 173 lines and 14565 bytes in all. Paragraphs are wrapped and
padded here; the fixed size is met by re-stating a line's colour at its start (which also
keeps a line from taking the colour of the line below when the text scrolls back) until the
code count fits, and by blank lines at the end.

Usage: make_story.py [story.src] [story.txt]
"""
import re
import sys

WIDTH = 79
MARGIN = 6
TEXT_WIDTH = WIDTH - 2 * MARGIN
LINES = 173
BYTES = 14565
CODE_LEN = 4
COLOURS = {"n": "@X07", "w": "@X0F", "s": "@X0A", "p": "@X0D", "b": "@X09", "d": "@X05"}
TAG = re.compile(r"\{([nwspbd])\}")


def visible(text):
    return TAG.sub("", text)


def tokens(text):
    """Words with their tags, each tag bound to the word it precedes or interrupts."""
    return text.split()


class Line:
    def __init__(self, body, start_colour, leading_code, end_colour):
        self.body = body  # markup with tags
        self.start_colour = start_colour  # colour of the first visible character
        self.leading_code = leading_code  # body starts with a tag
        self.end_colour = end_colour


def last_colour(text, current):
    tags = TAG.findall(text)
    return tags[-1] if tags else current


def wrap(paragraph, colour):
    lines, line = [], ""
    for word in tokens(paragraph):
        candidate = word if not line else line + " " + word
        if len(visible(candidate)) > TEXT_WIDTH and line:
            lines.append(line)
            line = word
        else:
            line = candidate
    if line:
        lines.append(line)
    out = []
    for body in lines:
        lead = TAG.match(body)
        start = lead.group(1) if lead else colour
        colour = last_colour(body, colour)
        out.append(Line(" " * MARGIN + body, start, bool(lead), colour))
    return out, colour


def layout(source):
    lines, colour, paragraph = [], "n", []

    def flush():
        nonlocal colour, paragraph
        if paragraph:
            wrapped, colour = wrap(" ".join(paragraph), colour)
            lines.extend(wrapped)
            paragraph = []

    blank_run = False
    for raw in source.splitlines():
        if raw.startswith("#"):
            continue
        text = raw.rstrip()
        if not text:
            flush()
            if not blank_run and lines:
                lines.append(None)  # one empty line however many separate the blocks
            blank_run = True
            continue
        blank_run = False
        if text == "-":
            flush()
            lines.append(None)
        elif text.startswith("="):
            flush()
            body = text[1:].strip()
            pad = (WIDTH - len(visible(body))) // 2
            lead = TAG.match(body)
            start = lead.group(1) if lead else colour
            colour = last_colour(body, colour)
            lines.append(Line(" " * pad + body, start, bool(lead), colour))
        else:
            paragraph.append(text)
    flush()
    return lines


def render(line):
    if line is None:
        return " " * WIDTH
    indent = len(line.body) - len(line.body.lstrip(" "))
    body = line.body[indent:]
    text = " " * indent + body
    pad = WIDTH - len(visible(text))
    if pad < 0:
        raise SystemExit(f"line too long: {visible(text)!r}")
    text = text + " " * pad
    if line.restate and not line.leading_code:
        text = "{" + line.start_colour + "}" + text
    return TAG.sub(lambda m: COLOURS[m.group(1)], text)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else "story.src"
    dst = sys.argv[2] if len(sys.argv) > 2 else "story.txt"
    lines = layout(open(src, encoding="ascii").read())
    if len(lines) > LINES:
        raise SystemExit(f"{len(lines)} lines: {len(lines) - LINES} too many")
    lines += [None] * (LINES - len(lines))

    text_lines = [l for l in lines if l is not None]
    for l in text_lines:
        l.restate = False
    codes = sum(len(TAG.findall(l.body)) for l in text_lines)
    budget = (BYTES - LINES * (WIDTH + 2)) // CODE_LEN - codes
    if budget < 0:
        raise SystemExit(f"{-budget} colour codes too many")
    # First the lines that would change colour when scrolled back over (the line below
    # ends in another colour), then the rest from the top.
    def below_end(i):
        for l in lines[i + 1:]:
            if l is not None:
                return l.end_colour
        return None

    order = []
    for i, l in enumerate(lines):
        if l is not None and not l.leading_code:
            order.append((0 if below_end(i) != l.start_colour else 1, i))
    for _, i in sorted(order)[:budget]:
        lines[i].restate = True
    placed = min(budget, len(order))
    if placed < budget:
        raise SystemExit(f"{budget - placed} colour codes short: write more colour")

    out = "".join(render(l) + "\r\n" for l in lines).encode("ascii")
    if len(out) != BYTES:
        raise SystemExit(f"{len(out)} bytes, want {BYTES}")
    open(dst, "wb").write(out)
    print(f"{dst}: {LINES} lines, {len(out)} bytes, {codes + budget} codes, "
          f"{LINES - len(text_lines)} blank lines")


if __name__ == "__main__":
    main()
