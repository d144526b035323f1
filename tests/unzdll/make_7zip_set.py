"""Writes a set of archives for the Windows build's method tests: every
method 7-Zip (7zz) writes into a zip archive, WinZip AES over two of them,
zstd (which 7zz does not write into a zip) packed by the zstd tool, a copy
of each archive with its entry's data damaged, and, with --big, one 300 MiB
deflate entry.

    python3 make_7zip_set.py OUT_DIR [--big]

OUT_DIR/src holds the files every archive of OUT_DIR/archives holds;
OUT_DIR/damaged the same archives with bytes in the middle of the data
changed; OUT_DIR/big (with --big) big.zip and big.bin.  The AES archives'
password is in OUT_DIR/password.txt.  Made again only when missing.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_unz import build_zip  # noqa: E402

PASSWORD = "ab12-Sesam"
# 7zz's method names and the archives made with them.
SEVEN_ZIP = {
    "bzip2": ["-mm=BZip2"],
    "lzma": ["-mm=LZMA"],
    "xz": ["-mm=XZ"],
    "deflate64": ["-mm=Deflate64"],
    "aes256-deflate": ["-mm=Deflate", "-mem=AES256", "-p" + PASSWORD],
    "aes256-lzma": ["-mm=LZMA", "-mem=AES256", "-p" + PASSWORD],
}


def write_sources(src):
    rng = random.Random(24)
    words = [b"zip", b"entry", b"\xe0\xb8\x97\xe0\xb8\x94\xe0\xb8\xaa\xe0\xb8\xad\xe0\xb8\x9a", b"method",
             b"stream", b"block"]
    text = b" ".join(rng.choice(words) for _ in range(60_000))
    files = {
        "text.txt": text,
        "random.bin": rng.randbytes(70_000),
        "sub/runs.bin": bytes(rng.choice((0, 255)) for _ in range(4_000)) * 20,
        "sub/empty.txt": b"",
    }
    for name, data in files.items():
        path = os.path.join(src, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return files


def seven_zip(archive, src, options):
    subprocess.run(["7zz", "a", "-tzip", "-bd", *options, archive, "."], cwd=src, check=True,
                   stdout=subprocess.DEVNULL)


def zstd_archive(archive, files):
    entries = []
    for name, data in files.items():
        packed = subprocess.run(["zstd", "-q", "-c", "-19"], input=data, capture_output=True, check=True).stdout
        entries.append((name, data, dict(method=93, stored=packed)))
    with open(archive, "wb") as f:
        f.write(build_zip(entries))


def damage(archive, damaged):
    """A copy with bytes in the middle of the largest entry's data changed."""
    with open(archive, "rb") as f:
        data = bytearray(f.read())
    with zipfile.ZipFile(archive) as z:
        info = max(z.infolist(), key=lambda i: i.compress_size)
    name_len, extra_len = struct.unpack("<HH", data[info.header_offset + 26:info.header_offset + 30])
    start = info.header_offset + 30 + name_len + extra_len
    middle = start + info.compress_size // 2
    for i in range(middle, middle + 16):
        data[i] ^= 0x5A
    with open(damaged, "wb") as f:
        f.write(data)


def make_big(folder):
    """300 MiB of text in one deflate entry: the one-call path."""
    os.makedirs(folder, exist_ok=True)
    big = os.path.join(folder, "big.bin")
    rng = random.Random(300)
    line = b"".join(b"%08d the quick brown fox jumps over the lazy dog\n" % i for i in range(1000))
    with open(big, "wb") as f:
        for block in range(300 * (1 << 20) // len(line) + 1):
            f.write(line[: len(line) - rng.randrange(8)])
        f.truncate(300 << 20)
    subprocess.run(["7zz", "a", "-tzip", "-bd", "-mm=Deflate", "-mx=1", "big.zip", "big.bin"], cwd=folder,
                   check=True, stdout=subprocess.DEVNULL)


def main():
    out = os.path.abspath(sys.argv[1])
    big = "--big" in sys.argv[2:]
    done = os.path.join(out, "done")
    if not os.path.exists(done):
        shutil.rmtree(out, ignore_errors=True)
        src = os.path.join(out, "src")
        os.makedirs(src)
        os.makedirs(os.path.join(out, "archives"))
        os.makedirs(os.path.join(out, "damaged"))
        files = write_sources(src)
        for name, options in SEVEN_ZIP.items():
            seven_zip(os.path.join(out, "archives", name + ".zip"), src, options)
        zstd_archive(os.path.join(out, "archives", "zstd.zip"), files)
        for name in os.listdir(os.path.join(out, "archives")):
            damage(os.path.join(out, "archives", name), os.path.join(out, "damaged", name))
        with open(os.path.join(out, "password.txt"), "w") as f:
            f.write(PASSWORD)
        open(done, "w").close()
    if big and not os.path.exists(os.path.join(out, "big", "big.zip")):
        make_big(os.path.join(out, "big"))


if __name__ == "__main__":
    main()
