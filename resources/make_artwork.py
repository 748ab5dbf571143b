#!/usr/bin/env python3
"""Draws the maker logo and the application icons: two interlocking rings crossed by a short
wave, the picture of two clips brought into step. Standard library only (PNG through zlib).

Writes resources/logo.png (368 x 296, white on transparent), resources/icons/tandro-lab-lite-N.png
for N in 16, 24, 32, 48, 64, 128, 256, and resources/icons/tandro-lab-lite.ico (the same sizes,
PNG entries) for the Windows resource. Usage: python3 resources/make_artwork.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def png_bytes(width, height, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ring_distance(x, y, cx, cy, radius, half_width):
    return abs(math.hypot(x - cx, y - cy) - radius) - half_width


def wave_distance(x, y, x0, x1, cy, amplitude, period, half_width):
    # Vertical distance to a sine segment, scaled by the slope so the stroke keeps its width.
    if x < x0 or x > x1:
        ex = x0 if x < x0 else x1
        ey = cy + amplitude * math.sin(2 * math.pi * (ex - x0) / period)
        return math.hypot(x - ex, y - ey) - half_width
    phase = 2 * math.pi * (x - x0) / period
    slope = amplitude * 2 * math.pi / period * math.cos(phase)
    return abs(y - (cy + amplitude * math.sin(phase))) / math.sqrt(1 + slope * slope) - half_width


def coverage(distance, pixel):
    return min(1.0, max(0.0, 0.5 - distance / pixel))


def motif(x, y, unit):
    """Coverage of the two rings and the wave in a 100-unit square; returns (rings, wave)."""
    left = ring_distance(x, y, 38, 50, 27, 4.2)
    right = ring_distance(x, y, 62, 50, 27, 4.2)
    wave = wave_distance(x, y, 14, 86, 50, 7.5, 24, 2.6)
    rings = max(coverage(left, unit), coverage(right, unit))
    return rings, coverage(wave, unit)


def draw_logo(width, height):
    # The motif fills the height; the spare width stays transparent on both sides.
    scale = height / 100.0
    offset = (width - height) / 2.0
    rows = []
    for py in range(height):
        row = bytearray()
        for px in range(width):
            x = (px + 0.5 - offset) / scale
            y = (py + 0.5) / scale
            rings, wave = motif(x, y, 1.0 / scale)
            a = max(rings, wave)
            row += bytes((255, 255, 255, int(round(a * 255))))
        rows.append(row)
    return rows


def rounded_square_distance(x, y, size, radius):
    qx = abs(x - size / 2) - (size / 2 - radius)
    qy = abs(y - size / 2) - (size / 2 - radius)
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius


def blend(under, over, alpha):
    return tuple(u + (o - u) * alpha for u, o in zip(under, over))


def draw_icon(size):
    ground = (26, 27, 30)
    white = (240, 255, 246)
    lime = (176, 255, 62)
    unit = 100.0 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            x = (px + 0.5) * unit
            y = (py + 0.5) * unit
            body = coverage(rounded_square_distance(x, y, 100, 18), unit)
            rings, wave = motif(x, y, unit)
            colour = blend(ground, white, rings)
            colour = blend(colour, lime, wave)
            row += bytes(int(round(c)) for c in colour) + bytes((int(round(body * 255)),))
        rows.append(row)
    return rows


def ico_bytes(pngs):
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    entries = b""
    for size, data in pngs:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(data for _, data in pngs)


def main():
    with open(os.path.join(HERE, "logo.png"), "wb") as f:
        f.write(png_bytes(368, 296, draw_logo(368, 296)))
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    pngs = []
    for size in ICON_SIZES:
        data = png_bytes(size, size, draw_icon(size))
        pngs.append((size, data))
        with open(os.path.join(HERE, "icons", "tandro-lab-lite-%d.png" % size), "wb") as f:
            f.write(data)
    with open(os.path.join(HERE, "icons", "tandro-lab-lite.ico"), "wb") as f:
        f.write(ico_bytes(pngs))


if __name__ == "__main__":
    main()
