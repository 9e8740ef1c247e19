#!/usr/bin/env python3
"""Writes the casting sprites as RGBA PNG files: the stroke arrow (pointing up), the joystick's base ring
and handle, and the spell icon.

The images are drawn here from simple shapes with soft edges, so the output is the same on every run.
Usage: scripts/make_sprites.py [OUTPUT_FOLDER]   (default: assets/sprites)
"""

import math
import pathlib
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), each 0..255; y grows downward."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    path.write_bytes(png)


def coverage(distance_inside):
    """Alpha of a pixel whose centre lies `distance_inside` pixels inside a shape's edge."""
    return max(0.0, min(1.0, distance_inside + 0.5))


def arrow(x, y, size=128):
    """A white arrow pointing up: a triangle head over a shaft."""
    cx = size / 2
    px, py = x + 0.5, y + 0.5
    head_top, head_bottom, head_half = 10.0, 64.0, 46.0
    shaft_half, shaft_bottom = 16.0, 118.0
    inside = -1e9
    if head_top <= py <= head_bottom:
        half = head_half * (py - head_top) / (head_bottom - head_top)
        inside = max(inside, min(half - abs(px - cx), py - head_top, head_bottom - py + 0.5))
    if head_bottom - 1 <= py <= shaft_bottom:
        inside = max(inside, min(shaft_half - abs(px - cx), shaft_bottom - py))
    a = coverage(inside)
    return (255, 255, 255, int(round(255 * a)))


def ring(x, y, size=256):
    """The joystick's base: a translucent disc with a brighter rim."""
    c = size / 2
    r = math.hypot(x + 0.5 - c, y + 0.5 - c)
    outer = size / 2 - 2
    disc = coverage(outer - r)
    rim = coverage(6.0 - abs(r - (outer - 6.0)))
    a = max(0.35 * disc, 0.9 * rim)
    return (255, 255, 255, int(round(255 * a)))


def handle(x, y, size=128):
    """The joystick's handle: a disc, lighter toward its upper left."""
    c = size / 2
    r = math.hypot(x + 0.5 - c, y + 0.5 - c)
    a = coverage(size / 2 - 2 - r)
    shade = 1.0 - 0.25 * min(1.0, math.hypot(x - size * 0.35, y - size * 0.35) / size)
    v = int(round(255 * shade))
    return (v, v, v, int(round(230 * a)))


def spell_icon(x, y, size=128):
    """The spell icon: a golden five-pointed star in a violet disc."""
    c = size / 2
    dx, dy = x + 0.5 - c, y + 0.5 - c
    r = math.hypot(dx, dy)
    disc = coverage(size / 2 - 2 - r)
    angle = math.atan2(dx, -dy)
    k = (angle % (2 * math.pi / 5)) / (2 * math.pi / 5)
    star_radius = 22 + 30 * abs(1 - 2 * k) ** 1.6
    star = coverage(star_radius - r)
    violet = (92, 48, 170)
    gold = (255, 204, 64)
    rgb = tuple(int(round(v * (1 - star) + g * star)) for v, g in zip(violet, gold))
    return rgb + (int(round(255 * disc)),)


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "assets/sprites")
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "arrow.png", 128, 128, arrow)
    write_png(out / "joystick_base.png", 256, 256, ring)
    write_png(out / "joystick_handle.png", 128, 128, handle)
    write_png(out / "spell_icon.png", 128, 128, spell_icon)


if __name__ == "__main__":
    main()
