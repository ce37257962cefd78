#!/usr/bin/env python3
"""Times `corvane-cli scan` against `find DIR -type f` on a tree of many small files.

    bench/scan/bench_scan.py --cli build/tools/corvane-cli [--files 100000] [--runs 5] [--tree DIR]

The tree (nested folders of small text and binary files, a few hundred per leaf folder)
is built once in a temporary folder, or kept in --tree for later runs. Every command runs
once to warm the page cache and then --runs times; the medians and ratios are printed.
Four timings are taken:
  find       find DIR -type f > /dev/null
  start      corvane-cli scan EMPTY-FOLDER      (process start-up: Qt, OpenCV, exiv2, libheif)
  walk       corvane-cli scan DIR --exclude /   (every path holds "/", so only the walk runs)
  scan       corvane-cli scan DIR               (walk + analysis of every file + JSON output)
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

EXTENSIONS = [".txt", ".dat", ".md", ".log", ".csv", ".bin", ".json", ".jpg.part"]


def build_tree(root, count):
    """count files in root/dNN/sNN/ folders, 100 files per leaf folder."""
    marker = root.rstrip("/") + ".ready-%d" % count  # beside the tree, so no scan sees it
    if os.path.exists(marker):
        return
    if os.path.exists(root):
        shutil.rmtree(root)
    for old in os.listdir(os.path.dirname(os.path.abspath(root)) or "."):
        if old.startswith(os.path.basename(root.rstrip("/")) + ".ready-"):
            os.remove(os.path.join(os.path.dirname(os.path.abspath(root)), old))
    os.makedirs(root)
    per_leaf = 100
    leaves = (count + per_leaf - 1) // per_leaf
    made = 0
    for leaf in range(leaves):
        folder = os.path.join(root, "d%03d" % (leaf // 50), "s%02d" % (leaf % 50))
        os.makedirs(folder, exist_ok=True)
        for i in range(min(per_leaf, count - made)):
            ext = EXTENSIONS[(made + i) % len(EXTENSIONS)]
            with open(os.path.join(folder, "file_%05d%s" % (i, ext)), "w") as f:
                f.write("line %d of a small file\r\n" % i * (1 + i % 5))
        made += min(per_leaf, count - made)
    open(marker, "w").close()


def time_command(argv, runs):
    """Wall-clock and CPU (user + system) seconds of each run, after one warm-up run."""
    def cpu():
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        return usage.ru_utime + usage.ru_stime

    def once():
        cpu0, start = cpu(), time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return time.perf_counter() - start, cpu() - cpu0

    once()  # warm-up: page cache and dentries
    return [once() for _ in range(runs)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True, help="path of corvane-cli")
    parser.add_argument("--files", type=int, default=100000, help="number of files in the tree")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each command")
    parser.add_argument("--tree", help="folder to build the tree in and keep (default: a temporary folder)")
    args = parser.parse_args()

    temp = None
    root = args.tree
    if not root:
        temp = tempfile.mkdtemp(prefix="corvane-bench-scan-")
        root = os.path.join(temp, "tree")
    try:
        t0 = time.perf_counter()
        build_tree(root, args.files)
        print("tree: %d files in %s (ready in %.1f s)" % (args.files, root, time.perf_counter() - t0))

        counted = subprocess.run(["find", root, "-type", "f"],
                                 capture_output=True, text=True, check=True).stdout.count("\n")
        walked = subprocess.run([args.cli, "scan", root], capture_output=True, check=True).stdout.count(b'"path":')
        if counted != walked:
            print("MISMATCH: find lists %d files, corvane-cli scan %d" % (counted, walked))
            return 1

        empty = os.path.join(os.path.dirname(os.path.abspath(root)), "corvane-bench-empty")
        os.makedirs(empty, exist_ok=True)
        results = {
            "find": time_command(["find", root, "-type", "f"], args.runs),
            "start": time_command([args.cli, "scan", empty], args.runs),
            "walk": time_command([args.cli, "scan", root, "--exclude", "/"], args.runs),
            "scan": time_command([args.cli, "scan", root], args.runs),
        }
        wall = {name: statistics.median(t[0] for t in times) for name, times in results.items()}
        cpu = {name: statistics.median(t[1] for t in times) for name, times in results.items()}
        for name, times in results.items():
            print("%-5s median %8.1f ms wall %8.1f ms cpu   wall runs: %s" % (
                name, wall[name] * 1000, cpu[name] * 1000, " ".join("%.0f" % (t[0] * 1000) for t in times)))
        print("ratio walk/find:          %.2f wall, %.2f cpu" % (wall["walk"] / wall["find"], cpu["walk"] / cpu["find"]))
        print("ratio (walk-start)/find:  %.2f wall, %.2f cpu   (process start-up of corvane-cli left out)" % (
            (wall["walk"] - wall["start"]) / wall["find"], (cpu["walk"] - cpu["start"]) / cpu["find"]))
        print("ratio scan/find:          %.2f wall, %.2f cpu   (scan also analyses every file)" % (
            wall["scan"] / wall["find"], cpu["scan"] / cpu["find"]))
        return 0
    finally:
        if temp:
            shutil.rmtree(temp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
