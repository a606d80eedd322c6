"""The release's one landscape for its text screens: Harrow Beck at night, written as scene
lines for draw_scene.py's painter, the painter that made doorstory's 320x200 mill picture.
Each screen frames it its own way (where the moon hangs, how large the mill stands, where
the land meets the water); the painter paints it at high resolution with light and shade,
and the converter (cellify) turns it into cells.

Coordinates are scene pixels: 4 across a text column, 8 down a text row, so a 320x200 scene
is an 80x25 screen with the picture's own proportions. The colours lean towards the VGA's
own (a saturated night blue, neutral stone greys, a yellow lamp), so that the converter's
shades come out as a blue gradient and the stone as grey, not as a mud of both.
"""


# The night scenes' palette: no greens, no magenta or pink, which a night by the water has
# none of and which the converter would otherwise take for a moonlit lavender or a lamp's
# light on blue water.
COLOURS = [0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15]


def fmt(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def pt(x, y):
    return "%s,%s" % (fmt(x), fmt(y))


def sky(w, horizon, top="#00002c", mid="#000060", low="#0000a8", haze="#2828d0"):
    """Night sky: near black overhead, deepening blue down to a haze over the fells."""
    return ["gradient 0,0 %s %s %s %s %s" % (pt(w, horizon), top, mid, low, haze)]


def moon(x, y, r, glow=1.0):
    """The moon, a little waning, with its halo of light on the sky."""
    k = r / 11
    return [
        "radial %s %s #0c0c78 #000000" % (pt(x, y), fmt(r * 6 * glow)),
        "glow #1c1c90 %s %s %s" % (pt(x, y), pt(r * 1.3, r * 1.3), fmt(r * 0.45)),
        "ellipse #fffff4 %s %s" % (pt(x, y), pt(r, r)),
        "ellipse #d8d8e0 %s %s" % (pt(x - 4 * k, y - 3 * k), pt(3 * k, 2.5 * k)),
        "ellipse #e0e0e8 %s %s" % (pt(x + 3 * k, y + 4 * k), pt(4 * k, 3 * k)),
        "ellipse #e4e4ec %s %s" % (pt(x - 2 * k, y + 6 * k), pt(2 * k, 1.5 * k)),
    ]


def clouds(w, y, seed, count=5, colour="#202090"):
    """Long thin clouds lit from below by the moon."""
    import random
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        cx, cy = rnd.uniform(0, w), y + rnd.uniform(-6, 6)
        rx = rnd.uniform(18, 46)
        out.append("glow %s %s %s 2.5" % (colour, pt(cx, cy), pt(rx, rnd.uniform(1.5, 3))))
    return out


def stars(w, y1, seed, count):
    return ["stars %d %d 0,0 %s #30408a #ffffff" % (seed, count, pt(w, y1))]


def fells(w, horizon, height=1.0):
    """Two ranges of fells, the far one caught by the moon, and the near bank in black."""
    return [
        "ridge #1c1c78 %s %s 3 4" % (fmt(horizon - 26 * height), fmt(9 * height)),
        "ridge #000040 %s %s 8 4" % (fmt(horizon - 15 * height), fmt(6 * height)),
        "ridge #000008 %s %s 21 3" % (fmt(horizon - 5 * height), fmt(4 * height)),
    ]


def trees(points):
    """Dark crowns of trees on the bank: (x, y, rx, ry)."""
    return ["ellipse #000010 %s %s" % (pt(x, y), pt(rx, ry)) for x, y, rx, ry in points]


# The mill as doorstory's picture draws it, in that picture's coordinates: the wheelhouse on
# the left with its wheel, the house with its gable end towards us and its moonlit side wall,
# the lit window of the miller's room, the door. Its foot stands on row 144. Each line is a
# command, its points and lengths marked to be placed and scaled.
MILL = [
    ("polygon", "#404040", ["P128,142", "P128,100", "P172,88", "P172,142"]),
    ("polygon", "#202030", ["P124,102", "P172,86", "P172,92", "P128,106"]),
    ("line", "#8c8c8c", ["L0.8", "P124,102", "P172,86"]),
    ("gradient", None, ["P170,76", "P262,144", "#646464", "#585858", "#3c3c44"]),
    ("polygon", "#a4a4a4", ["P262,76", "P286,70", "P286,138", "P262,144"]),
    ("polygon", "#18181e", ["P164,78", "P216,44", "P268,78"]),
    ("polygon", "#2c2c38", ["P268,78", "P216,44", "P238,40", "P292,72"]),
    ("line", "#8c8c8c", ["L0.9", "P216,44", "P268,78"]),
    ("line", "#e8e8f0", ["L1.2", "P238,40", "P292,72"]),
    ("rect", "#2c2c38", ["P246,46", "P255,66"]),
    ("rect", "#909090", ["P252,46", "P255,66"]),
    ("rect", "#101018", ["P245,44", "P256,47"]),
    ("line", "#44444e", ["L0.5", "P170,92", "P262,92"]),
    ("line", "#44444e", ["L0.5", "P170,108", "P262,108"]),
    ("line", "#44444e", ["L0.5", "P170,126", "P262,126"]),
    ("line", "#808080", ["L0.5", "P262,94", "P286,89"]),
    ("line", "#808080", ["L0.5", "P262,112", "P286,108"]),
    ("glow", "#5a2a00", ["P215,95", "P18,14", "L5"]),
    ("rect", "#ffc040", ["P204,86", "P227,104"]),
    ("rect", "#ffff80", ["P207,88", "P219,97"]),
    ("rect", "#50e0d0", ["P219,96", "P225,102"]),
    ("line", "#5a2a00", ["L1.4", "P215.5,86", "P215.5,104"]),
    ("line", "#5a2a00", ["L1.4", "P204,95", "P227,95"]),
    ("rect", "#201008", ["P202,104", "P229,106"]),
    ("rect", "#0c0c14", ["P182,112", "P197,125"]),
    ("line", "#60606c", ["L0.8", "P189.5,112", "P189.5,125"]),
    ("rect", "#5a2a08", ["P230,114", "P244,144"]),
    ("line", "#a05010", ["L0.8", "P237,114", "P237,144"]),
    ("polygon", "#505050", ["P268,96", "P278,94", "P278,106", "P268,108"]),
    ("glow", "#6a3000", ["P237,136", "P14,10", "L5"]),
    ("wheel", "#3a2000", ["P112,120", "L27", "10", "L5", "0.3"]),
    ("wheel", "#c06a10", ["P112,120", "L27", "10", "L2.6", "0.3"]),
    ("ellipse", "#201008", ["P112,120", "P4,4"]),
]
MILL_FOOT = 144
MILL_LEFT = 84  # the wheel's outer rim


def mill(x, foot, k, wheel=True):
    """The mill with its wheel's left rim at scene column x and its foot on row `foot`,
    `k` times the size doorstory's picture draws it; without its wheel when the wheel is to
    be set by hand (art_kit.water_wheel at wheel_of(x, foot, k))."""
    out = []
    for command, colour, args in MILL:
        if command == "wheel" and not wheel:
            continue
        words = [command] if colour is None else [command, colour]
        for a in args:
            if a[0] == "P":
                px, py = (float(v) for v in a[1:].split(","))
                if command == "ellipse" and a is args[1] or command == "glow" and a is args[1]:
                    words.append(pt(px * k, py * k))  # radii
                else:
                    words.append(pt(x + (px - MILL_LEFT) * k, foot + (py - MILL_FOOT) * k))
            elif a[0] == "L" and a[1:2].isdigit():
                words.append(fmt(float(a[1:]) * k))
            else:
                words.append(a)
        out.append(" ".join(words))
    return out


def wheel_of(x, foot, k):
    """The centre and outer radius, in scene pixels, of the wheel of mill(x, foot, k)."""
    return x + (112 - MILL_LEFT) * k, foot + (120 - MILL_FOOT) * k, 27 * k


# The lit window of the miller's room, its cross of glazing bars, in doorstory's coordinates.
LIT_WINDOW = (204, 86, 227, 104)
LIT_WINDOW_BARS = (215.5, 95)


def lit_window(x, foot, k):
    """Where the mill drawn by mill(x, foot, k) has its lit window, in text cells: the
    columns and rows it covers (first and last) and the column and row of its bars."""
    def at(px, py):
        return (x + (px - MILL_LEFT) * k) / 4, (foot + (py - MILL_FOOT) * k) / 8
    (x0, y0), (x1, y1) = at(*LIT_WINDOW[:2]), at(*LIT_WINDOW[2:])
    bx, by = at(*LIT_WINDOW_BARS)
    return round(x0), round(y0), round(x1) - 1, round(y1) - 1, int(bx), int(by)


def water(y, lamp_x=None, moon_x=None, w=320, h=200, seed=5):
    """The beck: everything above mirrored below row y, rippled and tinted blue, with the
    moon's path and the lamp's on it and a line of broken water at the weir."""
    out = ["water %s #00003c 0.62 1.4 2.6" % fmt(y)]
    depth = h - y
    if moon_x is not None:
        out.append("glints #f0f0ff %d %d %s %s 12" % (seed, max(20, int(depth * 1.2)),
                                                    pt(moon_x - 26, y + 2), pt(moon_x + 26, h)) + " 3")
    if lamp_x is not None:
        out.append("glints #ffd040 %d %d %s %s 8" % (seed + 4, max(8, int(depth * 0.5)),
                                                    pt(lamp_x - 8, y + 1), pt(lamp_x + 8, y + depth * 0.7)) + " 3")
    out.append("glow #1010a0 %s %s 4" % (pt(w / 2, y), pt(w * 0.6, 3)))
    return out


def reeds(x0, x1, y, seed, count, height):
    return ["reeds #000004 %d %d %s %s %s %s" % (seed, count, fmt(x0), fmt(x1), fmt(y), fmt(height))]


def bank(points):
    return ["polygon #000004 " + " ".join(pt(x, y) for x, y in points)]
