"""pxw on real picture files: each verb's result checked against the pixel
rule it stands for, and bad input refused with one line and no output file.

Run by CTest as: python3 test_pxw.py PATH_TO_PXW
"""
import io
import os
import random
import resource
import struct
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

PXW = None


def fade(a, b, p):
    return a * p // 100 + b * (100 - p) // 100


def samples():
    """One small valid picture per format pxw reads: {extension: bytes}."""
    img = Image.new("RGB", (6, 4))
    img.putdata([(x * 40, y * 60, 128) for y in range(4) for x in range(6)])
    out = {}
    for ext in ("png", "bmp", "jpg", "tga", "gif"):
        buf = io.BytesIO()
        (img.convert("P") if ext == "gif" else img).save(buf, Image.registered_extensions()["." + ext])
        out[ext] = buf.getvalue()
    return out


def oversize(ext, data, big=100000):
    """`data` with its header claiming big x big, or as near as it can."""
    # Each header's field format and where its width and height are.
    where = {"png": (">I", 16, 20), "bmp": ("<i", 18, 22), "gif": ("<H", 6, 8), "tga": ("<H", 12, 14)}
    if ext == "jpg":
        sof = data.index(b"\xff\xc0")
        where["jpg"] = (">H", sof + 7, sof + 5)
    fmt, w_at, h_at = where[ext]
    big = min(big, 256 ** struct.calcsize(fmt) - 1)
    out = bytearray(data)
    struct.pack_into(fmt, out, w_at, big)
    struct.pack_into(fmt, out, h_at, big)
    return bytes(out)


class Pxw(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def picture(self, name, size, fn):
        img = Image.new("RGB", size)
        img.putdata([fn(x, y) for y in range(size[1]) for x in range(size[0])])
        img.save(self.path(name))
        return img

    def load(self, name):
        with Image.open(self.path(name)) as im:
            return im.convert("RGB")

    def run_pxw(self, *args):
        return subprocess.run([PXW, *args], capture_output=True, text=True, cwd=self.dir.name)

    def ok(self, *args):
        r = self.run_pxw(*args)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def refused(self, status, needle, *args, out="out.png"):
        r = self.run_pxw(*args)
        self.assertEqual(r.returncode, status, r.stderr)
        self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
        self.assertIn(needle, r.stderr)
        self.assertFalse(os.path.exists(self.path(out)), "output left behind")
        self.assertEqual([f for f in os.listdir(self.dir.name) if "partial" in f], [])

    def test_grey_matches_the_weights_in_every_reading_format(self):
        src = self.picture("in.png", (7, 5), lambda x, y: (x * 36, y * 60, 200 - x * 20))
        for ext in ("png", "bmp", "tga"):
            src.save(self.path("in." + ext))
            self.ok("grey", "in." + ext, "out.png")
            out = self.load("out.png")
            for (r, g, b), o in zip(src.getdata(), out.getdata()):
                grey = r * 30 // 100 + g * 59 // 100 + b * 11 // 100
                self.assertEqual(o, (grey, grey, grey))
        src.save(self.path("in.jpg"), quality=95)
        self.ok("grey", "in.jpg", "out.bmp")
        self.assertEqual(self.load("out.bmp").size, (7, 5))

    def test_channels(self):
        self.picture("in.png", (3, 2), lambda x, y: (10, 20, 30))
        for verb, expect in (("red", (10, 0, 0)), ("green", (0, 20, 0)), ("blue", (0, 0, 30))):
            self.ok(verb, "in.png", "out.png")
            self.assertEqual(set(self.load("out.png").getdata()), {expect})

    def test_fade_and_fade_color(self):
        a = self.picture("a.png", (5, 3), lambda x, y: (200, x * 50, 10))
        b = self.picture("b.png", (5, 3), lambda x, y: (0, 100, y * 90))
        self.ok("fade", "a.png", "out.png", "b.png", "30")
        got = list(self.load("out.png").getdata())
        want = [tuple(fade(p, q, 30) for p, q in zip(pa, pb))
                for pa, pb in zip(a.getdata(), b.getdata())]
        self.assertEqual(got, want)
        self.ok("fade-color", "a.png", "out.png", "#0080ff", "25")
        got = list(self.load("out.png").getdata())
        want = [(fade(r, 0x00, 25), fade(g, 0x80, 25), fade(b_, 0xFF, 25)) for r, g, b_ in a.getdata()]
        self.assertEqual(got, want)

    def test_mix_transparent_resize_watermark_blur(self):
        self.picture("bg.png", (8, 6), lambda x, y: (1, 2, 3))
        self.picture("src.png", (3, 2), lambda x, y: (255, 0, 255) if x == 1 else (50 + x, 60 + y, 70))
        # transparent: magenta left out, top-left corner at (2, 1)
        self.ok("transparent", "bg.png", "out.png", "src.png", "2", "1", "ff00ff")
        out = self.load("out.png")
        self.assertEqual(out.getpixel((2, 1)), (50, 60, 70))
        self.assertEqual(out.getpixel((3, 1)), (1, 2, 3))
        self.assertEqual(out.getpixel((4, 2)), (52, 61, 70))
        # mix without a colour copies every pixel, cut at the right edge
        self.ok("mix", "bg.png", "out.png", "src.png", "6", "4")
        out = self.load("out.png")
        self.assertEqual(out.getpixel((7, 5)), (255, 0, 255))
        self.assertEqual(out.getpixel((5, 5)), (1, 2, 3))
        # mix through a white mask: 99 % of the source
        self.picture("mask.png", (3, 2), lambda x, y: (255, 255, 255))
        self.ok("mix", "bg.png", "out.png", "src.png", "0", "0", "--mask", "mask.png")
        self.assertEqual(self.load("out.png").getpixel((0, 0)),
                         (fade(50, 1, 99), fade(60, 2, 99), fade(70, 3, 99)))
        self.ok("resize", "bg.png", "out.bmp", "16x3")
        self.assertEqual(self.load("out.bmp").size, (16, 3))
        self.picture("mark.png", (8, 6), lambda x, y: (0, 0, 99))
        self.ok("watermark", "bg.png", "out.png", "mark.png")
        out = self.load("out.png")
        # bottom-left corner kept, its neighbours stamped with the blue byte
        self.assertEqual(out.getpixel((0, 5)), (1, 2, 3))
        self.assertEqual(out.getpixel((1, 5)), (99, 99, 99))
        self.assertEqual(out.getpixel((0, 4)), (99, 99, 99))
        self.picture("dot.png", (5, 5), lambda x, y: (200, 200, 200) if (x, y) == (2, 2) else (0, 0, 0))
        self.ok("blur", "dot.png", "out.png", "1")
        self.assertEqual(self.load("out.png").getpixel((2, 2)), (100, 100, 100))

    def test_output_formats_alpha_and_sizes(self):
        photo = self.picture("photo.png", (120, 90), lambda x, y: (x * 2, (x + y) % 256, y * 2))
        rgba = Image.new("RGBA", (40, 30))
        # Alpha equal to red shows that alpha moves with the pixels.
        rgba.putdata([((x * 7 + y) % 256, y * 8, 99, (x * 7 + y) % 256) for y in range(30) for x in range(40)])
        rgba.save(self.path("rgba.png"))
        alpha = rgba.getchannel("A")

        def jpeg_tables(quality):
            def check(out):
                with Image.open(out) as im:
                    self.assertEqual(im.format, "JPEG")
                    got = im.quantization
                photo.save(self.path("ref.jpg"), quality=quality)
                with Image.open(self.path("ref.jpg")) as ref:
                    self.assertEqual(got, ref.quantization)
            return check

        def png_no_larger_than_pillow(out):
            with Image.open(out) as im:
                self.assertEqual(im.format, "PNG")
                pixels = im.convert("RGB")
            grey = [(g, g, g) for g in (r * 30 // 100 + g_ * 59 // 100 + b * 11 // 100
                                        for r, g_, b in photo.getdata())]
            self.assertEqual(list(pixels.getdata()), grey)
            pixels.save(self.path("pillow.png"))
            self.assertLessEqual(os.path.getsize(out), os.path.getsize(self.path("pillow.png")))

        def alpha_is(size, want=None):
            def check(out):
                with Image.open(out) as im:
                    self.assertEqual(im.size, size)
                    self.assertEqual(im.mode, "RGBA")
                    # Resized, alpha is still equal to red.
                    expected = want or im.getchannel("R")
                    self.assertEqual(list(im.getchannel("A").getdata()), list(expected.getdata()))
            return check

        def size_is(size):
            def check(out):
                with Image.open(out) as im:
                    self.assertEqual(im.size, size)
            return check

        cases = [
            # (arguments, exit status, text in stderr ("" for none), check on the output)
            (("grey", "photo.png", "out.jpg"), 0, "", jpeg_tables(90)),
            (("grey", "photo.png", "out.jpeg", "--quality", "40"), 0, "", jpeg_tables(40)),
            (("grey", "photo.png", "out.png"), 0, "", png_no_larger_than_pillow),
            (("grey", "rgba.png", "out.png"), 0, "", alpha_is((40, 30), alpha)),
            (("blue", "rgba.png", "out.bmp"), 0, "", alpha_is((40, 30), alpha)),
            (("resize", "rgba.png", "out.png", "50%"), 0, "", alpha_is((20, 15))),
            (("resize", "photo.png", "out.png", "640x"), 0, "", size_is((640, 480))),
            (("resize", "photo.png", "out.png", "x45"), 0, "", size_is((60, 45))),
            (("grey", "rgba.png", "out.jpg"), 0, "JPEG has no alpha channel", size_is((40, 30))),
            # the source and the mask both lose their alpha: one warning
            (("mix", "photo.png", "out.png", "rgba.png", "0", "0", "--mask", "rgba.png"), 0,
             "its alpha channel is dropped", size_is((120, 90))),
        ]
        for args, status, needle, check in cases:
            with self.subTest(args=args):
                out = self.path(args[2])
                r = self.run_pxw(*args)
                self.assertEqual(r.returncode, status, r.stderr)
                if needle:
                    self.assertIn(needle, r.stderr)
                    self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                else:
                    self.assertEqual(r.stderr, "")
                check(out)
                os.remove(out)

    def test_help(self):
        r = self.ok("--help")
        for verb in ("grey", "fade-color", "mix", "watermark"):
            self.assertIn(verb, r.stdout)
        self.assertIn("MASK", self.ok("mix", "--help").stdout)

    def test_every_listed_verb_has_help_and_refuses_a_wrong_count_with_its_usage(self):
        listing = self.ok("--help").stdout.split("Verbs:\n")[1].split("\n\n")[0]
        verbs = [line.split()[0] for line in listing.splitlines()]
        self.assertGreaterEqual(len(verbs), 11)
        for verb in verbs:
            with self.subTest(verb=verb):
                usage = self.ok(verb, "--help").stdout.splitlines()[0]
                self.assertTrue(usage.startswith(f"usage: pxw {verb} IN OUT"), usage)
                # No arguments after IN, and more than any verb takes.
                for args in (["in.png"], ["in.png", "out.png", *["1"] * 9]):
                    r = self.run_pxw(verb, *args)
                    self.assertEqual((r.returncode, r.stderr), (2, f"pxw: {usage}\n"))

    def test_damaged_pictures_fail_in_one_line_never_a_signal(self):
        rng = random.Random(20240518)
        pictures = sorted(samples().items())
        for attempt in range(300):
            ext, data = pictures[attempt % len(pictures)]
            damaged = bytearray(data)
            if rng.random() < 0.3:
                del damaged[rng.randrange(len(damaged)):]
            else:
                for _ in range(rng.randint(1, 4)):
                    damaged[rng.randrange(len(damaged))] = rng.randrange(256)
            with open(self.path("in." + ext), "wb") as f:
                f.write(damaged)
            r = self.run_pxw("grey", "in." + ext, "out.png")
            with self.subTest(ext=ext, damaged=bytes(damaged).hex()):
                self.assertIn(r.returncode, (0, 1), r.stderr)  # a signal is negative
                if r.returncode == 0:
                    self.assertEqual(r.stderr, "")
                    os.remove(self.path("out.png"))
                else:
                    self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                    self.assertIn("cannot read", r.stderr)
                    self.assertFalse(os.path.exists(self.path("out.png")))

    def test_cut_short_oversized_and_reasonless_pictures_are_refused(self):
        pictures = samples()
        cases = [(f"cut.{ext}", data[: len(data) * 3 // 4], "ends early") for ext, data in pictures.items()]
        cases += [(f"huge.{ext}", oversize(ext, data), "1024 MiB limit") for ext, data in pictures.items()]
        # A deflate block of the reserved type 3: the decoder fails without
        # giving a reason.
        png = bytearray(pictures["png"])
        png[png.index(b"IDAT") + 6] |= 0x06
        cases.append(("reserved.png", bytes(png), "damaged"))
        for name, data, needle in cases:
            with open(self.path(name), "wb") as f:
                f.write(data)
            with self.subTest(name=name):
                self.refused(1, needle, "grey", name, "out.png")

    def test_a_few_bytes_declaring_a_large_picture_take_no_memory(self):
        # 18000x18000 passes the 1 GiB limit; the file holds a few bytes.
        info = struct.pack("<IiiHHIIiiII", 40, 18000, 18000, 1, 24, 0, 0, 0, 0, 0, 0)
        bmp = b"BM" + struct.pack("<IHHI", 70, 0, 0, 54) + info + bytes(16)
        top_down_1bit = bmp[:22] + struct.pack("<iHH", -18000, 1, 1) + bmp[30:]
        tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 18000, 18000, 24, 0) + bytes(52)
        tga_rle = tga[:2] + b"\x0a" + tga[3:]
        jpg = oversize("jpg", samples()["jpg"], 18000)
        for name, data in (("big.bmp", bmp), ("big1.bmp", top_down_1bit), ("big.tga", tga), ("rle.tga", tga_rle),
                           ("big.jpg", jpg)):
            with self.subTest(name):
                with open(self.path(name), "wb") as f:
                    f.write(data)
                proc = subprocess.Popen([PXW, "grey", name, "out.png"], stderr=subprocess.PIPE, text=True,
                                        cwd=self.dir.name)
                err = proc.stderr.read()
                proc.stderr.close()
                _, status, usage = os.wait4(proc.pid, 0)
                proc.returncode = os.waitstatus_to_exitcode(status)
                self.assertEqual((proc.returncode, err), (1, f"pxw: cannot read '{name}': the file ends early: "
                                                             "the picture is cut short\n"))
                peak = usage.ru_maxrss * 1024
                self.assertLess(peak, 64 << 20)

    def test_every_stored_layout_still_reads(self):
        src = Image.new("RGB", (13, 7))
        src.putdata([(x * 19, y * 36, (x * y * 7) % 256) for y in range(7) for x in range(13)])
        layouts = [("1.bmp", src.convert("1").convert("RGB"), {}), ("8.bmp", src.convert("P").convert("RGB"), {}),
                   ("24.bmp", src, {}), ("32.bmp", src.convert("RGBA"), {}), ("raw.tga", src, {}),
                   ("rle.tga", src, dict(compression="tga_rle"))]
        for name, img, opts in layouts:
            img.save(self.path(name), **opts)
        # Top row first: the 24-bit file with its height negated, rows reversed.
        with open(self.path("24.bmp"), "rb") as f:
            data = f.read()
        row = (13 * 3 + 3) // 4 * 4
        offset, = struct.unpack_from("<I", data, 10)
        rows = [data[offset + k * row:offset + (k + 1) * row] for k in range(7)]
        with open(self.path("top-down.bmp"), "wb") as f:
            f.write(data[:22] + struct.pack("<i", -7) + data[26:offset] + b"".join(reversed(rows)))
        layouts.append(("top-down.bmp", src, {}))
        for name, img, _ in layouts:
            with self.subTest(name):
                self.ok("grey", name, "out.png")
                grey = [r * 30 // 100 + g * 59 // 100 + b * 11 // 100 for r, g, b in img.convert("RGB").getdata()]
                self.assertEqual([p[0] for p in self.load("out.png").getdata()], grey)
        for name, opts in (("base.jpg", dict(subsampling=2)), ("prog.jpg", dict(progressive=True))):
            with self.subTest(name):
                src.save(self.path(name), quality=95, **opts)
                self.ok("grey", name, "out.png")
                self.assertEqual(self.load("out.png").size, (13, 7))

    def test_bad_input_is_refused_cleanly(self):
        self.picture("in.png", (4, 4), lambda x, y: (1, 1, 1))
        self.picture("wide.png", (5, 4), lambda x, y: (1, 1, 1))
        with open(self.path("junk.png"), "wb") as f:
            f.write(b"not a picture at all")
        cases = [
            (1, "missing.png", ("grey", "missing.png", "out.png")),
            (1, "junk.png", ("grey", "junk.png", "out.png")),
            (2, "unknown format", ("grey", "in.png", "out.gif")),
            (2, "PERCENT", ("fade", "in.png", "out.png", "in.png", "abc")),
            (2, "0..100", ("fade", "in.png", "out.png", "in.png", "101")),
            (2, "0..100", ("fade-color", "in.png", "out.png", "ffffff", "-1")),
            (2, "RRGGBB", ("fade-color", "in.png", "out.png", "fffff", "50")),
            (2, "width", ("resize", "in.png", "out.png", "0x5")),
            (2, "height", ("resize", "in.png", "out.png", "5x-2")),
            (2, "WxH, Wx, xH or N%", ("resize", "in.png", "out.png", "55")),
            (2, "neither a width nor a height", ("resize", "in.png", "out.png", "x")),
            (2, "width must be 1..30000, got 0", ("resize", "in.png", "out.png", "0x")),
            (2, "percentage", ("resize", "in.png", "out.png", "0%")),
            (2, "--quality must be 1..100", ("grey", "in.png", "out.jpg", "--quality", "0")),
            (1, "No such file or directory", ("grey", "in.png", "missing/out.png")),
            (1, "5x4", ("fade", "in.png", "out.png", "wide.png", "50")),
            (2, "PASSES", ("blur", "in.png", "out.png", "zero")),
            (2, "unknown verb", ("sharpen", "in.png", "out.png")),
            (2, "usage", ("grey", "in.png")),
            (1, "missing.png", ("mix", "in.png", "out.png", "in.png", "0", "0", "--mask", "missing.png")),
        ]
        for status, needle, args in cases:
            with self.subTest(args=args):
                self.refused(status, needle, *args, out=args[2] if len(args) > 2 else "out.png")


if __name__ == "__main__":
    PXW = os.path.abspath(sys.argv.pop(1))
    unittest.main()
