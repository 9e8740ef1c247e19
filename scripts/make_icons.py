#!/usr/bin/env python3
"""Writes the web app's icons as RGBA PNG files: a seal of two strokes (up, then right) in an orange ring
on the game's night blue, at 192 and 512 pixels.

Drawn here from simple shapes with soft edges, so the output is the same on every run.
Usage: scripts/make_icons.py [OUTPUT_FOLDER]   (default: web/icons)
"""

import math
import pathlib
import sys

from make_sprites import coverage, write_png

NIGHT = (20, 26, 46)
ORANGE = (242, 140, 38)
WHITE = (255, 255, 255)


def segment_distance(px, py, ax, ay, bx, by):
    """Distance from a point to the segment a-b."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def blend(under, over, a):
    return tuple(int(round(u * (1 - a) + o * a)) for u, o in zip(under, over))


def icon(size):
    s = size / 512.0  # the shapes are laid out on 512 pixels

    def pixel(x, y):
        px, py = (x + 0.5) / s, (y + 0.5) / s
        r = math.hypot(px - 256, py - 256)
        rgb = NIGHT
        rgb = blend(rgb, ORANGE, coverage((26 - abs(r - 190)) * s))
        # The seal: a stroke up from the centre, then one to the right, with round ends.
        stroke = min(segment_distance(px, py, 200, 330, 200, 150), segment_distance(px, py, 200, 330, 340, 330))
        rgb = blend(rgb, WHITE, coverage((30 - stroke) * s))
        return rgb + (255,)

    return pixel


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "web/icons")
    out.mkdir(parents=True, exist_ok=True)
    for size in (192, 512):
        write_png(out / f"icon-{size}.png", size, size, icon(size))


if __name__ == "__main__":
    main()
