"""A picture at half-block resolution: one pixel is half a text cell (80 columns make 80
pixels across, 25 rows make 50 down), each pixel one of the 16 VGA colours. Shapes are filled
flat, as an ANSI artist fills them; shade glyphs go only where a row is marked as a
transition between two colours.
"""
from art_kit import BLACK, VGA, Cells, attr, half_block


class Canvas:
    def __init__(self, columns, rows, colour=BLACK):
        self.columns, self.rows = columns, rows
        self.w, self.h = columns, rows * 2
        self.px = [[colour] * self.w for _ in range(self.h)]
        self.sky = [[True] * self.w for _ in range(self.h)]  # where nothing stands
        self.shade_rows = {}  # text row -> (glyph, fg, bg) for open sky in that row

    def inside(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h

    def get(self, x, y):
        return self.px[y][x] if self.inside(x, y) else None

    def set(self, x, y, colour, solid=True):
        x, y = int(x), int(y)
        if self.inside(x, y):
            self.px[y][x] = colour
            if solid:
                self.sky[y][x] = False

    def rows_fill(self, y0, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            self.px[y] = [colour] * self.w

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(int(y0), int(y1)):
            for x in range(int(x0), int(x1)):
                self.set(x, y, colour)

    def polygon(self, points, colour):
        """Fills every pixel whose centre lies inside the polygon (even-odd rule)."""
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            cy = y + 0.5
            crossings = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= cy < by) or (by <= cy < ay):
                    crossings.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            crossings.sort()
            for a, b in zip(crossings[::2], crossings[1::2]):
                for x in range(max(0, round(a)), min(self.w, round(b))):
                    self.set(x, y, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.set(x, y, colour)

    def line(self, x0, y0, x1, y1, colour):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(steps + 1):
            t = i / steps
            self.set(round(x0 + (x1 - x0) * t - 0.5), round(y0 + (y1 - y0) * t - 0.5), colour)

    def cells(self):
        """The picture as text cells: two pixels to a cell, upper and lower half."""
        c = Cells(self.columns, self.rows)
        c.means = [[None] * self.columns for _ in range(self.rows)]
        c.sky = [[False] * self.columns for _ in range(self.rows)]
        for y in range(self.rows):
            shade = self.shade_rows.get(y)
            for x in range(self.columns):
                top, bottom = self.px[2 * y][x], self.px[2 * y + 1][x]
                open_sky = self.sky[2 * y][x] and self.sky[2 * y + 1][x]
                c.sky[y][x] = open_sky
                if shade and open_sky and top == bottom == shade[2]:
                    glyph, fg, bg = shade
                    c.grid[y][x] = (glyph, attr(fg, bg))
                    c.sky[y][x] = False  # a star on a shade would show as a box
                else:
                    c.grid[y][x] = half_block(top, bottom)
                c.means[y][x] = tuple((VGA[top][k] + VGA[bottom][k]) // 2 for k in range(3))
        return c
