#!/usr/bin/env python3
"""Draws Corvane's mark and writes assets/corvane_logo.png and assets/corvane_app.ico.

The mark: a dark rounded tile with an open ring (a "C") in the accent gradient and a small
dot in the ring's opening. Needs Pillow (python3-pil, installed by install-deps.sh --bench).
Run from anywhere: python3 scripts/make_assets.py
"""
import math
import os

from PIL import Image, ImageDraw

ACCENT = (0x9E, 0xC7, 0xFF)
ACC_2 = (0x6E, 0xA2, 0xFF)
TILE = (0x0D, 0x11, 0x22)
TILE_EDGE = (0x26, 0x2E, 0x4A)
SCALE = 4  # drawn at 4x and reduced, for smooth edges


def gradient(size):
    """A diagonal ACCENT -> ACC_2 gradient, top left to bottom right."""
    img = Image.new("RGBA", (size, size))
    px = img.load()
    for y in range(size):
        for x in range(size):
            t = (x + y) / (2 * (size - 1))
            px[x, y] = tuple(round(a + (b - a) * t) for a, b in zip(ACCENT, ACC_2)) + (255,)
    return img


def mark(size):
    big = size * SCALE
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    radius = big * 0.24
    draw.rounded_rectangle((0, 0, big - 1, big - 1), radius=radius, fill=TILE + (255,),
                           outline=TILE_EDGE + (255,), width=max(1, big // 48))

    # The open ring, as a mask filled with the gradient.
    mask = Image.new("L", (big, big), 0)
    mdraw = ImageDraw.Draw(mask)
    inset = big * 0.2
    width = round(big * 0.13)
    box = (inset, inset, big - inset, big - inset)
    mdraw.arc(box, start=40, end=320, fill=255, width=width)
    # Round caps at both ends of the arc.
    cx = cy = big / 2
    r_mid = (big - 2 * inset) / 2 - width / 2
    for angle in (40, 320):
        a = math.radians(angle)
        x, y = cx + r_mid * math.cos(a), cy + r_mid * math.sin(a)
        mdraw.ellipse((x - width / 2, y - width / 2, x + width / 2, y + width / 2), fill=255)
    # The dot in the opening.
    d = big * 0.075
    dx = cx + r_mid * 0.98
    mdraw.ellipse((dx - d, cy - d, dx + d, cy + d), fill=255)

    img.paste(gradient(big), (0, 0), mask)
    return img.resize((size, size), Image.LANCZOS)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
    os.makedirs(root, exist_ok=True)
    mark(128).save(os.path.join(root, "corvane_logo.png"), optimize=True)
    sizes = [16, 24, 32, 48, 64, 128, 256]
    mark(256).save(os.path.join(root, "corvane_app.ico"), sizes=[(s, s) for s in sizes])


if __name__ == "__main__":
    main()
