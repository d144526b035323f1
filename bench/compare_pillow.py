#!/usr/bin/env python3
"""pixwork against Pillow on the same pictures, in the same run.

Runs pixwork_bench (Google Benchmark, JSON output) for the operations below,
times the matching Pillow operation on pictures of the same size, and prints
our throughput divided by Pillow's (Pillow's time / ours) for each pair.
Both sides are single-threaded, time the operation alone and keep the
best of three runs.

  /usr/bin/python3 bench/compare_pillow.py [--bench PATH] [--min-time SECONDS]
"""
import argparse
import json
import os
import subprocess
import sys
import time

from PIL import Image, ImageFilter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def photo(w, h, seed):
    """A photo-like picture: gradients with a little noise (like the C++ side)."""
    noise = Image.effect_noise((w, h), 8).point(lambda v: v // 32)
    r = Image.linear_gradient("L").transpose(Image.Transpose.ROTATE_90).resize((w, h))
    g = Image.linear_gradient("L").resize((w, h))
    b = Image.radial_gradient("L").resize((w, h))
    return Image.merge("RGB", (Image.blend(r, noise, 0.05 * seed), g, b))


def best_time(fn, min_time):
    """Seconds per call: the best mean of three timed batches."""
    fn()
    best = float("inf")
    for _ in range(3):
        n, start = 0, time.perf_counter()
        while True:
            fn()
            n += 1
            elapsed = time.perf_counter() - start
            if elapsed >= min_time / 3:
                break
        best = min(best, elapsed / n)
    return best


def pillow_cases():
    """(our benchmark name, label, Pillow operation) for each pair."""
    cases = []
    for w, h in ((1920, 1080), (3840, 2160)):
        size = f"{w}x{h}"
        a, b = photo(w, h, 1), photo(w, h, 2)
        mask = Image.radial_gradient("L").resize((w, h))
        binary = mask.point(lambda v: 255 if v > 128 else 0).convert("1")
        checker = checkerboard(w, h)
        grey_mark = b.convert("L").convert("RGB")
        cases += [
            (f"PXW_FadeBitmap/{size}", f"fade vs Image.blend {size}", lambda a=a, b=b: Image.blend(a, b, 0.4)),
            (f"PXW_BitmapToGrayScale/{size}", f"grey vs convert('L') {size}", lambda a=a: a.convert("L")),
            (f"PXW_MixBitmap24/mask/{size}", f"mask mix vs Image.composite {size}",
             lambda a=a, b=b, m=mask: Image.composite(b, a, m)),
            (f"PXW_MixBitmap24/colour/{size}", f"colour-key mix vs composite('1') {size}",
             lambda a=a, b=b, m=binary: Image.composite(b, a, m)),
            (f"PXW_AddWaterMark/{size}", f"watermark vs composite(checkerboard) {size}",
             lambda a=a, g=grey_mark, m=checker: Image.composite(g, a, m)),
            (f"PXW_CreateBitmapBlure/photo/{size}/passes:1", f"blur 1 pass vs SMOOTH filter {size}",
             lambda a=a: a.filter(ImageFilter.SMOOTH)),
        ]
    # Resizing into a new bitmap, and into a new packed buffer (which is not
    # cleared first, unlike a new bitmap).
    for way, (w, h), (w2, h2) in (("down", (3840, 2160), (1280, 720)), ("up", (640, 360), (1920, 1080))):
        pic, sizes = photo(w, h, 1), f"{w}x{h}->{w2}x{h2}"
        fn = lambda pic=pic, size=(w2, h2): pic.resize(size, Image.NEAREST)
        cases += [
            (f"PXW_ResizeImage/{sizes}", f"resize {way} {sizes} vs NEAREST", fn),
            (f"PXW_ReSizeData/{sizes}", f"resize {way} {sizes} buffer vs NEAREST", fn),
        ]
    return cases


def checkerboard(w, h):
    """An 'L' mask with 255 where x + y is odd."""
    row = bytes(((x & 1) * 255 for x in range(w + 1)))
    data = b"".join(row[y & 1:(y & 1) + w] for y in range(h))
    return Image.frombytes("L", (w, h), data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default=os.path.join(ROOT, "build", "release", "bin", "pixwork_bench"))
    parser.add_argument("--min-time", type=float, default=0.5)
    args = parser.parse_args()
    if not os.path.exists(args.bench):
        sys.exit(f"compare_pillow: {args.bench} not found; build first (scripts/build.sh)")

    cases = pillow_cases()
    names = "|".join("^" + name.replace("+", r"\+") + "$" for name, _, _ in cases)
    # Best of three runs, as for Pillow below.
    run = subprocess.run([args.bench, f"--benchmark_filter={names}", "--benchmark_format=json",
                          f"--benchmark_min_time={args.min_time / 3}", "--benchmark_repetitions=3"],
                         capture_output=True, text=True, check=True)
    ours = {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration":
            seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            ours[b["run_name"]] = min(ours.get(b["run_name"], seconds), seconds)

    print(f"{'operation':<52} {'pixwork':>10} {'Pillow':>10} {'ratio':>7}")
    worst = float("inf")
    for name, label, fn in cases:
        if name not in ours:
            print(f"{label:<52} {'missing':>10}")
            continue
        theirs = best_time(fn, args.min_time)
        ratio = theirs / ours[name]
        worst = min(worst, ratio)
        print(f"{label:<52} {ours[name] * 1e3:8.2f}ms {theirs * 1e3:8.2f}ms {ratio:7.2f}")
    print(f"\nour throughput / Pillow's, lowest: {worst:.2f}")


if __name__ == "__main__":
    main()
