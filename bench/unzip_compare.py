#!/usr/bin/env python3
"""unz against unzip, bsdtar, 7-Zip and Python's zipfile, in the same run.

Builds (once, cached in build/bench-corpus) a corpus of about 200 MB:
thousands of small text files, a few large binaries and already-compressed
files, zipped at deflate level 6.  Then extracts it with each tool into a
fresh folder, best of three, and prints each peer's time divided by ours
(above 1.0: we are faster).  A second unz line without libdeflate shows what
the whole-buffer path gives.  A last line compares our AES-256 + deflate
extraction with unencrypted deflate, on a smaller set 7-Zip zips both ways.

  /usr/bin/python3 bench/unzip_compare.py [--unz PATH] [--runs N]
"""
import argparse
import gzip
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AES_PASSWORD = "bench"
WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua ut enim ad minim veniam quis nostrud exercitation ullamco").split()


def words(rng, n):
    """About n bytes of words, the way text files of the corpus are made."""
    out = []
    size = 0
    while size < n:
        w = rng.choice(WORDS)
        out.append(w)
        size += len(w) + 1
    return " ".join(out)


def build_corpus(folder):
    archive = os.path.join(folder, "corpus.zip")
    if os.path.exists(archive):
        return archive
    src = os.path.join(folder, "src")
    shutil.rmtree(src, True)
    rng = random.Random(42)
    for i in range(4000):  # about 100 MB of text in nested folders
        d = os.path.join(src, "text", "d%02d" % (i % 40), "e%d" % (i % 7))
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, "f%05d.txt" % i), "w") as f:
            f.write(words(rng, rng.randint(2_000, 48_000)))
    os.makedirs(os.path.join(src, "bin"), exist_ok=True)
    for i in range(3):  # 60 MB that barely compress
        with open(os.path.join(src, "bin", "blob%d.bin" % i), "wb") as f:
            f.write(os.urandom(20 << 20))
    for i in range(2):  # 30 MB of already-compressed data
        raw = bytes(rng.getrandbits(8) & 0x3F for _ in range(4 << 20)) * 6
        with open(os.path.join(src, "bin", "packed%d.gz" % i), "wb") as f:
            f.write(gzip.compress(raw, 6))
    subprocess.run(["zip", "-q", "-r", "-6", archive, "."], cwd=src, check=True)
    shutil.rmtree(src)
    return archive


def build_aes_pair(folder):
    """A smaller set (about 40 MB in 25 files) zipped by 7-Zip with deflate
    twice: unencrypted, and with AES-256."""
    plain, aes = os.path.join(folder, "deflate.zip"), os.path.join(folder, "aes256.zip")
    if os.path.exists(plain) and os.path.exists(aes):
        return plain, aes
    src = os.path.join(folder, "aes-src")
    shutil.rmtree(src, True)
    os.makedirs(src)
    rng = random.Random(7)
    for i in range(24):
        with open(os.path.join(src, "t%02d.txt" % i), "w") as f:
            f.write(words(rng, 1_250_000))
    with open(os.path.join(src, "blob.bin"), "wb") as f:
        f.write(os.urandom(10 << 20))
    for path, extra in ((plain, []), (aes, ["-mem=AES256", "-p" + AES_PASSWORD])):
        subprocess.run(["7zz", "a", "-tzip", "-bd", "-bso0", "-mm=Deflate", *extra, path, "."], cwd=src,
                       check=True)
    shutil.rmtree(src)
    return plain, aes


def timed(command, env=None, runs=3):
    best = float("inf")
    for _ in range(runs):
        dest = tempfile.mkdtemp(prefix="unzbench", dir=os.environ.get("TMPDIR", "/tmp"))
        cmd = [c.replace("{dest}", dest) for c in command] if isinstance(command, list) else command
        start = time.perf_counter()
        if callable(cmd):
            cmd(dest)
        else:
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                           cwd=dest)
        best = min(best, time.perf_counter() - start)
        shutil.rmtree(dest)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unz", default=os.path.join(ROOT, "build", "release", "bin", "unz"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    if not os.path.exists(args.unz):
        sys.exit("unzip_compare: %s not found; build first (scripts/build.sh)" % args.unz)
    folder = os.path.join(ROOT, "build", "bench-corpus")
    os.makedirs(folder, exist_ok=True)
    archive = build_corpus(folder)
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
    total = sum(i.file_size for i in infos)
    print("corpus: %s, %d entries, %.0f MB unpacked, %.0f MB packed"
          % (archive, len(infos), total / 1e6, os.path.getsize(archive) / 1e6))

    ours = timed([args.unz, "-o", archive, "{dest}"], runs=args.runs)
    no_ld = dict(os.environ, UNZDLL_NO_LIBDEFLATE="1")
    peers = [
        ("unz without libdeflate", timed([args.unz, "-o", archive, "{dest}"], env=no_ld, runs=args.runs)),
        ("unzip -o -q", timed(["unzip", "-o", "-q", archive, "-d", "{dest}"], runs=args.runs)),
        ("bsdtar -xf", timed(["bsdtar", "-xf", archive, "-C", "{dest}"], runs=args.runs)),
        ("7zz x -y", timed(["7zz", "x", "-y", "-bd", "-o{dest}", archive], runs=args.runs)),
        ("python zipfile", timed(lambda d: zipfile.ZipFile(archive).extractall(d), runs=args.runs)),
    ]
    print("%-26s %8.2f s" % ("unz", ours))
    for name, t in peers:
        print("%-26s %8.2f s   their time / ours: %5.2f" % (name, t, t / ours))

    # Encryption's cost: the same files, deflated by 7-Zip, with and without AES-256.
    plain, aes = build_aes_pair(folder)
    unencrypted = timed([args.unz, "-o", plain, "{dest}"], runs=args.runs)
    encrypted = timed([args.unz, "-o", "-p", AES_PASSWORD, aes, "{dest}"], runs=args.runs)
    print("%-26s %8.2f s   unencrypted %.2f s, AES time / unencrypted: %5.2f"
          % ("unz AES-256 + deflate", encrypted, unencrypted, encrypted / unencrypted))


if __name__ == "__main__":
    main()
