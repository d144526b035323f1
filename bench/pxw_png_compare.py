#!/usr/bin/env python3
"""pxw's PNG output against ImageMagick's and Pillow's on the same grey
picture: file size and time, printed as ratios (pxw / other).  Not a test.

  bench/pxw_png_compare.py [PXW] [WIDTHxHEIGHT]

PXW defaults to build/release/bin/pxw.  Each encoder reads the same grey
PNG and writes it again; the best of three runs counts.
"""
import os
import random
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageFilter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def photo_like(w, h):
    """Smooth shading, shapes and a little noise: roughly what a photo gives
    a deflate coder."""
    rnd = random.Random(1)
    img = Image.radial_gradient("L").resize((w, h)).convert("RGB")
    draw = ImageDraw.Draw(img)
    for _ in range(60):
        x, y = rnd.randrange(w), rnd.randrange(h)
        r = rnd.randrange(20, max(21, w // 6))
        draw.ellipse((x - r, y - r, x + r, y + r), fill=tuple(rnd.randrange(256) for _ in range(3)))
    img = img.filter(ImageFilter.GaussianBlur(3))
    noise = Image.effect_noise((w, h), 12).convert("RGB")
    return Image.blend(img, noise, 0.15)


def best_time(cmd, runs=3):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    pxw = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/release/bin/pxw")
    w, h = map(int, (sys.argv[2] if len(sys.argv) > 2 else "4000x3000").split("x"))
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.png")
        grey = os.path.join(tmp, "grey.png")
        photo_like(w, h).save(src)
        subprocess.run([pxw, "grey", src, grey], check=True)

        outs = {name: os.path.join(tmp, name + ".png") for name in ("pxw", "imagemagick", "pillow")}
        cmds = {
            "pxw": [pxw, "grey", grey, outs["pxw"]],
            "imagemagick": ["convert", grey, outs["imagemagick"]],
            "pillow": [sys.executable, "-c",
                       "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])",
                       grey, outs["pillow"]],
        }
        times = {name: best_time(cmd) for name, cmd in cmds.items()}
        sizes = {name: os.path.getsize(path) for name, path in outs.items()}

    print(f"grey picture {w}x{h}")
    for name in cmds:
        print(f"  {name:12} {sizes[name] / 1e6:8.2f} MB {times[name]:7.2f} s")
    for other in ("imagemagick", "pillow"):
        print(f"pxw / {other}: size {sizes['pxw'] / sizes[other]:.2f}, time {times['pxw'] / times[other]:.2f}")


if __name__ == "__main__":
    main()
