#!/usr/bin/env python3
"""Draws the scanning window's tool-bar icons from a few vector shapes and writes them as
16 x 16 icon families (one-bit image and mask, 256-colour image) in the resource compiler's
text form:

    tools/icons/make_toolbar_icons.py > resources/toolbar-icons.r

Each icon is drawn once on a grid of letters: 'X' black, 'b' blue, 'g' light grey,
'd' dark grey, '.' nothing. The mask is the drawn pixels; the one-bit image draws every
pixel black."""

import math

SIZE = 16
# Letters of the 256-colour image and their entries in the system palette.
LEGEND = {"b": 211, "g": 249, "d": 252}


class Canvas:
    def __init__(self):
        self.px = [["." for _ in range(SIZE)] for _ in range(SIZE)]

    def dot(self, x, y, c="X"):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c="X"):
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) * 2 + 1
        for i in range(steps + 1):
            t = i / steps
            self.dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, c)

    def rect(self, x0, y0, x1, y1, c="X"):
        self.line(x0, y0, x1, y0, c)
        self.line(x1, y0, x1, y1, c)
        self.line(x1, y1, x0, y1, c)
        self.line(x0, y1, x0, y0, c)

    def fill(self, x0, y0, x1, y1, c="X"):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def polygon(self, points, c="X"):
        # Scan-line fill, then the outline.
        for y in range(SIZE):
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= y + 0.5 < by) or (by <= y + 0.5 < ay):
                    xs.append(ax + (y + 0.5 - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                for x in range(int(math.ceil(a - 0.5)), int(math.floor(b - 0.5)) + 1):
                    self.dot(x, y, c)

    def arc(self, cx, cy, r, start, end, c="X"):
        # Angles in degrees, counter-clockwise from three o'clock, screen y downwards.
        n = int(abs(end - start) / 4) + 1
        for i in range(n + 1):
            a = math.radians(start + (end - start) * i / n)
            self.dot(cx + r * math.cos(a), cy - r * math.sin(a), c)

    def rows(self):
        return ["".join(r) for r in self.px]


def crop_tool():
    # Two crossing corner brackets, as a crop frame's handles are drawn.
    c = Canvas()
    c.line(4, 0, 4, 11)
    c.line(5, 0, 5, 11)
    c.line(4, 10, 15, 10)
    c.line(4, 11, 15, 11)
    c.line(0, 4, 11, 4, "b")
    c.line(0, 5, 11, 5, "b")
    c.line(10, 4, 10, 15, "b")
    c.line(11, 4, 11, 15, "b")
    return c


def move_tool():
    # A cross of four arrows: the preview is dragged about.
    c = Canvas()
    c.line(7, 3, 7, 11)
    c.line(3, 7, 11, 7)
    for k in range(4):
        c.line(7 - k, k, 7 + k, k)              # up
        c.line(7 - k, 14 - k, 7 + k, 14 - k)    # down
        c.line(k, 7 - k, k, 7 + k)              # left
        c.line(14 - k, 7 - k, 14 - k, 7 + k)    # right
    return c


def zoom_tool():
    # A magnifying glass.
    c = Canvas()
    for y in range(16):
        for x in range(16):
            d = math.hypot(x - 6, y - 6)
            if d <= 3.6:
                c.dot(x, y, "g")
            elif d <= 5.4:
                c.dot(x, y, "X")
    for k in range(5):
        c.fill(9 + k, 10 + k, 11 + k, 11 + k)
    return c


def rulers():
    # The two rulers along the top and the left edge, with their marks.
    c = Canvas()
    c.fill(0, 0, 15, 4, "g")
    c.fill(0, 0, 4, 15, "g")
    c.line(0, 4, 15, 4, "d")
    c.line(4, 0, 4, 15, "d")
    for k in range(6, 16, 2):
        length = 3 if k % 4 == 2 else 1
        c.line(k, 0, k, length - 1)
        c.line(0, k, length - 1, k)
    return c


def auto_crop():
    c = Canvas()
    c.fill(4, 4, 11, 11, "g")           # the photo found on the glass
    c.rect(4, 4, 11, 11, "d")
    for x, y, dx, dy in ((1, 1, 1, 1), (14, 1, -1, 1), (1, 14, 1, -1), (14, 14, -1, -1)):
        c.line(x, y, x + 3 * dx, y, "b")   # the crop frame's corners around it
        c.line(x, y, x, y + 3 * dy, "b")
    return c


def negative_positive():
    c = Canvas()
    c.polygon([(1.5, 1.5), (14.5, 1.5), (1.5, 14.5)], "X")
    c.rect(1, 1, 14, 14, "X")
    return c


def mirror():
    c = Canvas()
    for y in range(0, 16, 3):
        c.line(7.6, y, 7.6, y + 1, "d")      # the axis
    c.polygon([(6.5, 2.5), (6.5, 13.5), (0.5, 13.5)], "b")
    c.line(9, 2, 9, 13)
    c.line(9, 13, 15, 13)
    c.line(9, 2, 15, 13)
    return c


def rotate(clockwise):
    # Drawn turning right; the left turn is its mirror image.
    c = Canvas()
    c.fill(3, 10, 10, 14, "g")          # the picture being turned
    c.rect(3, 10, 10, 14, "d")
    c.arc(7.5, 8.5, 5.5, 175, 15, "b")
    c.arc(7.5, 8.5, 4.7, 175, 15, "b")
    c.polygon([(10.5, 7.5), (15.5, 7.5), (13, 10.5)], "b")
    if not clockwise:
        c.px = [list(reversed(r)) for r in c.px]
    return c


def info():
    c = Canvas()
    c.arc(7.5, 7.5, 6.8, 0, 360, "b")
    c.fill(7, 3, 8, 4, "b")
    c.fill(7, 6, 8, 12, "b")
    c.line(6, 12, 9, 12, "b")
    return c


def thumbnails(film):
    c = Canvas()
    for x0, y0 in ((1, 1), (9, 1), (1, 9), (9, 9)):
        c.fill(x0, y0, x0 + 5, y0 + 5, "g" if not film else "d")
        c.rect(x0, y0, x0 + 5, y0 + 5, "X")
    if film:
        c.rect(0, 0, 15, 15, "b")
    return c


def size_box():
    # Three ridges across the corner, each a dark line with a light one under it.
    c = Canvas()
    for k in (3, 7, 11):
        c.line(15, k, k, 15, "d")
        c.line(15, k + 1, k + 1, 15, "g")
    return c


# (resource id, name, drawing): the advanced tool bar's and the simple tool bar's icons.
ICONS = [
    (20300, "crop tool", crop_tool),
    (20302, "move tool", move_tool),
    (20304, "zoom tool", zoom_tool),
    (20306, "automatic crop", auto_crop),
    (20308, "negative and positive", negative_positive),
    (20310, "mirror", mirror),
    (20312, "rotate left", lambda: rotate(False)),
    (20314, "rotate right", lambda: rotate(True)),
    (20316, "rulers", rulers),
    (20318, "information window", info),
    (20320, "frames of the film, shown", lambda: thumbnails(True)),
    (20322, "frames of the film", lambda: thumbnails(False)),
    (20500, "information window", info),
    (20502, "mirror", mirror),
    (20504, "rotate left", lambda: rotate(False)),
    (20506, "rotate right", lambda: rotate(True)),
    (20508, "automatic crop", auto_crop),
    (20510, "frames of the film, shown", lambda: thumbnails(True)),
    (20512, "frames of the film", lambda: thumbnails(False)),
    (19000, "the window's size box", size_box),
]


def block(rows, indent="        "):
    return "\n".join(f'{indent}"{r}"' for r in rows)


def main():
    print("# The scanning window's tool-bar icons and size box, drawn from simple shapes by")
    print("# tools/icons/make_toolbar_icons.py; do not edit by hand.")
    print("# Letters: X black, b blue, g light grey, d dark grey.")
    for rid, name, draw in ICONS:
        rows = draw().rows()
        ones = ["".join("X" if ch != "." else "." for ch in r) for r in rows]
        legend = ", ".join(f'"{k}" = {v}' for k, v in LEGEND.items()
                           if any(k in r for r in rows))
        print()
        print(f"# Icon {rid}: {name}.")
        print(f"resource 'ics#' ({rid}, purgeable) {{")
        print("    pixels {")
        print(block(ones))
        print("    }")
        print("    mask {")
        print(block(ones))
        print("    }")
        print("}")
        print(f"resource 'ics8' ({rid}, purgeable) {{")
        if legend:
            print(f"    legend {{ {legend} }}")
        print("    pixels {")
        print(block(rows))
        print("    }")
        print("}")


if __name__ == "__main__":
    main()
