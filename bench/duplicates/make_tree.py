#!/usr/bin/python3
"""Builds a synthetic folder tree for the exact-duplicate benchmark.

    make_tree.py DIR [SCALE]

SCALE 1.0 (default) gives about 20,000 files of 1 KiB to 8 MiB, about 4 GiB: about 10 % are
byte-identical copies of earlier files, and about 5 % share their size with another file
without being copies (some differ only in the last bytes, some only in the middle, which
defeats a head-and-tail comparison). Deterministic for a given SCALE.
"""
import os
import random
import sys

KIB = 1024
MIB = 1024 * KIB


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[0]
    scale = float(argv[1]) if len(argv) > 1 else 1.0
    count = max(20, int(20000 * scale))
    rng = random.Random(20240601)
    pool = os.urandom(16 * MIB) + os.urandom(8 * MIB)  # content source, sliced per file

    def content(size, tag):
        start = rng.randrange(0, len(pool) - size) if size < len(pool) else 0
        body = bytearray(pool[start:start + size])
        stamp = tag.encode()[:size]
        body[:len(stamp)] = stamp  # every original differs from every other at its head
        return body

    def random_size():
        if rng.random() < 0.07:
            return int(256 * KIB * (32 ** rng.random()))  # 256 KiB .. 8 MiB
        return int(KIB * (256 ** rng.random()))  # 1 KiB .. 256 KiB

    written = []  # (path, size)
    total = 0
    folders = ["d%03d/s%02d" % (i // 8, i % 8) for i in range(max(8, count // 100))]
    for i in range(count):
        folder = os.path.join(root, rng.choice(folders))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "f%06d.bin" % i)
        r = rng.random()
        if r < 0.10 and written:
            src, _ = rng.choice(written)
            with open(src, "rb") as f:
                data = f.read()
        elif r < 0.15 and written:
            src, size = rng.choice(written)
            with open(src, "rb") as f:
                data = bytearray(f.read())
            pos = size - 1 if rng.random() < 0.5 else size // 2
            data[pos] ^= 0x5A
        else:
            data = content(random_size(), "file-%d|" % i)
        with open(path, "wb") as f:
            f.write(data)
        written.append((path, len(data)))
        total += len(data)
    print("%d files, %.2f GiB" % (count, total / (1024 ** 3)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
