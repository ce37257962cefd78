#!/usr/bin/python3
"""Reference 64-bit wavelet hashes for the images that some Debian packages ship.

Computes the published wHash at full scale with Pillow, NumPy and PyWavelets, independently
of Corvane's C++ code, and writes one TSV per image set into tests/data/whash/:

    package <TAB> path <TAB> width <TAB> height <TAB> mode <TAB> hash (16 hex digits)

The algorithm: grey levels by the ITU-R 601 luma weights (Pillow's "L"), antialiased Lanczos
resize to the largest power-of-two square not above the smaller side (at least 8), a full Haar
decomposition whose lowest band is zeroed before reconstruction, a Haar decomposition down to
the 8 x 8 band, one bit per coefficient above the median, first coefficient in the highest bit.

Photos with an EXIF orientation other than 1 are left out: Corvane applies the orientation
before hashing and the reference does not.

    scripts/whash_reference.py            write every set whose package is installed
    scripts/whash_reference.py FILE...    print the hashes of the given files
"""
import glob
import os
import sys

import numpy
import pywt
from PIL import Image

HASH_SIZE = 8

# name -> (Debian package, glob patterns)
IMAGE_SETS = {
    "desktop-base": ("desktop-base", [
        "/usr/share/desktop-base/*-theme/grub/*.png",
        "/usr/share/desktop-base/*-theme/login/*.jpg",
        "/usr/share/desktop-base/debian-logos/logo-*.png",
        "/usr/share/desktop-base/emerald-theme/wallpaper/contents/images/*.png",
        "/usr/share/desktop-base/homeworld-theme/wallpaper/contents/images/*.png",
    ]),
    "matplotlib": ("python-matplotlib-data", [
        "/usr/share/matplotlib/mpl-data/sample_data/*.jpg",
        "/usr/share/matplotlib/mpl-data/sample_data/*.png",
    ]),
    "mate-backgrounds": ("mate-backgrounds", [
        "/usr/share/backgrounds/mate/*/*.jpg",
        "/usr/share/backgrounds/mate/*/*.png",
    ]),
    "gnome-backgrounds": ("gnome-backgrounds", [
        "/usr/share/backgrounds/gnome/*.webp",
        "/usr/share/backgrounds/gnome/*.jpg",
        "/usr/share/backgrounds/gnome/*.png",
    ]),
    "sway-backgrounds": ("sway-backgrounds", [
        "/usr/share/backgrounds/sway/*.png",
    ]),
}

ORIENTATION_TAG = 0x0112


def whash(image):
    natural = 2 ** int(numpy.log2(min(image.size)))
    scale = max(natural, HASH_SIZE)
    ll_max_level = int(numpy.log2(scale))
    dwt_level = ll_max_level - int(numpy.log2(HASH_SIZE))
    image = image.convert("L").resize((scale, scale), Image.LANCZOS)
    pixels = numpy.asarray(image) / 255.0
    coeffs = list(pywt.wavedec2(pixels, "haar", level=ll_max_level))
    coeffs[0] *= 0
    pixels = pywt.waverec2(coeffs, "haar")
    low = pywt.wavedec2(pixels, "haar", level=dwt_level)[0]
    bits = (low > numpy.median(low)).flatten()
    value = 0
    for bit in bits:
        value = (value << 1) | int(bit)
    return "%016x" % value


def orientation(image):
    try:
        return image.getexif().get(ORIENTATION_TAG, 1)
    except Exception:
        return 1


def usable(image):
    # 16-bit and CMYK images convert to grey differently from reader to reader; leave them out.
    return image.mode in ("1", "L", "LA", "P", "RGB", "RGBA")


def write_set(name, package, patterns, out_dir):
    # Theme folders reached through a symbolic link (active-theme) are listed once, by their real path.
    paths = sorted({p for pattern in patterns for p in glob.glob(pattern)
                    if os.path.realpath(p) == os.path.abspath(p)})
    rows = []
    for path in paths:
        try:
            with Image.open(path) as image:
                if orientation(image) != 1 or not usable(image) or min(image.size) < 8:
                    continue
                image.load()
                rows.append((package, path, image.size[0], image.size[1], image.mode, whash(image)))
        except Exception as error:  # unreadable files are simply not part of the set
            print("skip %s: %s" % (path, error), file=sys.stderr)
    if not rows:
        return 0
    with open(os.path.join(out_dir, name + ".tsv"), "w") as out:
        out.write("# package\tpath\twidth\theight\tmode\twhash\n")
        for row in rows:
            out.write("\t".join(str(v) for v in row) + "\n")
    return len(rows)


def main(argv):
    if argv:
        for path in argv:
            with Image.open(path) as image:
                print("%s\t%s" % (whash(image), path))
        return 0
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "whash")
    os.makedirs(out_dir, exist_ok=True)
    for name, (package, patterns) in IMAGE_SETS.items():
        count = write_set(name, package, patterns, out_dir)
        print("%s: %d images" % (name, count))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
