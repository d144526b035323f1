"""The archives bench/unzip_compare.py extracts: nine shapes of zip archive,
built once per shape and scale and kept in a cache folder.

Python's zipfile writes the deflate and stored shapes.  The bzip2 and LZMA
shapes come from 7-Zip when it is installed, the usual maker of such
archives; otherwise zipfile writes them too.  The maker is part of the
cached name, so installing 7-Zip later gives a new archive.  The xz shape's
one entry (method 95) is xz's own stream, cut by `xz -T2` into blocks of
8 MiB (at 1/50 scale, of 1/50 of that) that decode independently,
written into the archive here.
"""
import itertools
import os
import random
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

# Raised when what a shape's builder writes changes, so older caches are not used.
GENERATION = 1
DATE_TIME = (2024, 5, 1, 12, 0, 0)
FILE_MODE = 0o100644 << 16
DIR_MODE = 0o040755 << 16
CHUNK = 4 << 20


class Words:
    """Lines of made-up words drawn with Zipf-like frequencies: they deflate
    to about a third, as prose does."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        letters = "etaoinshrdlcumwfgypbvkjxqz"
        weights = [13, 9, 8, 8, 7, 7, 6, 6, 6, 4, 4, 3, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1]
        letters_cum = list(itertools.accumulate(weights))
        vocabulary = ["".join(self.rng.choices(letters, cum_weights=letters_cum, k=self.rng.randint(1, 11)))
                      for _ in range(6000)]
        zipf_cum = list(itertools.accumulate(1.0 / (rank + 1) for rank in range(len(vocabulary))))
        lines = []
        for _ in range(100_000):
            line = " ".join(self.rng.choices(vocabulary, cum_weights=zipf_cum, k=self.rng.randint(3, 17)))
            lines.append(line[:1].upper() + line[1:] + self.rng.choice(".....,;:?!") + "\n")
        self.lines = lines
        self.mean = sum(map(len, lines)) / len(lines)

    def text(self, size):
        """size bytes of lines (the last one cut)."""
        out = b""
        while len(out) < size:
            k = int((size - len(out)) / self.mean) + 16
            out += "".join(self.rng.choices(self.lines, k=k)).encode()
        return out[:size]


# Bytes as tables and executables are: half zeros, most of the rest small.
_BINARY = bytes(0 if b < 128 else b & 0x0F if b < 224 else b for b in range(256))


def binaryish(rng, size):
    return rng.randbytes(size).translate(_BINARY)


def incompressible(rng, size):
    """As media and already-compressed files are."""
    return rng.randbytes(size)


def _info(name, method):
    info = zipfile.ZipInfo(name, DATE_TIME)
    info.external_attr = DIR_MODE if name.endswith("/") else FILE_MODE
    info.compress_type = method
    return info


def _mixed(scale):
    """~100 MB in ~3,000 entries with their folders: text, binary-ish and
    incompressible files from 100 bytes to 200 KB, and every 300th one of
    1 to 4 MB."""
    rng = random.Random(1)
    words = Words(1)
    count = max(3, round(3000 * scale))
    folders = set()
    for i in range(count):
        folder = "src/m%02d/%s/" % (i % 30, ("a", "b", "c", "d", "e")[i % 5])
        parts = folder.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            parent = "/".join(parts[:depth]) + "/"
            if parent not in folders:
                folders.add(parent)
                yield _info(parent, zipfile.ZIP_STORED), b""
        large = i % 300 == 299
        size = rng.randint(1 << 20, 4 << 20) if large else int(100 * 2000 ** rng.random())
        kind = rng.random()
        if kind < 0.6:
            name, data = "f%04d.txt" % i, words.text(size)
        elif kind < 0.85:
            name, data = "f%04d.dat" % i, binaryish(rng, size)
        else:
            name, data = "f%04d.jpg" % i, incompressible(rng, size)
        yield _info(folder + name, zipfile.ZIP_DEFLATED), data


def _small(scale):
    """20,000 text files of 1 to 8 KB in 200 folders."""
    rng = random.Random(2)
    words = Words(2)
    for i in range(max(20, round(20_000 * scale))):
        yield (_info("docs/p%03d/n%05d.txt" % (i % 200, i), zipfile.ZIP_DEFLATED),
               words.text(rng.randint(1024, 8192)))


def _chunks(size, make):
    """size bytes from make(n), a chunk at a time."""
    while size:
        n = min(CHUNK, size)
        yield make(n)
        size -= n


def _one_text(path, scale):
    """One text entry of 1 GiB."""
    _write_one(path, "big.txt", zipfile.ZIP_DEFLATED, _chunks(int((1 << 30) * scale), Words(3).text))


def _one_stored(path, scale):
    """One stored entry of 500 MiB of incompressible bytes."""
    rng = random.Random(4)
    _write_one(path, "media/stored.bin", zipfile.ZIP_STORED,
               _chunks(int((500 << 20) * scale), lambda n: incompressible(rng, n)))


def _ten_entries(scale):
    """Ten entries of ~10 MB: seven of text, three binary-ish."""
    rng = random.Random(5)
    words = Words(5)
    for i in range(10):
        size = int(rng.randint(9 << 20, 11 << 20) * scale)
        if i % 3 == 2:
            yield "part%02d.dat" % i, binaryish(rng, size)
        else:
            yield "part%02d.txt" % i, words.text(size)


def _one_large_text(scale):
    """One text entry of 140 MiB, as chunks."""
    return _chunks(int((140 << 20) * scale), Words(8).text)


def _tiny(path, _scale, _sevenzip, _scratch):
    """Three text files under 1 KB, the same at every scale: what is
    measured is everything but the decoding."""
    words = Words(9)
    _write_entries(path, ((_info("tiny/t%d.txt" % i, zipfile.ZIP_DEFLATED), words.text(size))
                          for i, size in enumerate((300, 600, 900))))


def _text_file(folder, name, chunks):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        for chunk in chunks:
            f.write(chunk)
    return path


def _bzip2_one(path, scale, sevenzip, scratch):
    """One text entry of 140 MiB, bzip2 (by 7-Zip when installed)."""
    if not sevenzip:
        _write_one(path, "big.txt", zipfile.ZIP_BZIP2, _one_large_text(scale))
        return
    src = tempfile.mkdtemp(prefix="unz-bench-src-", dir=scratch)
    try:
        _text_file(src, "big.txt", _one_large_text(scale))
        subprocess.run([sevenzip, "a", "-tzip", "-mm=BZip2", "-bso0", "-bsp0", os.path.abspath(path), "big.txt"],
                       cwd=src, check=True)
    finally:
        shutil.rmtree(src, True)


XZ_METHOD = 95
XZ_BLOCK = 8 << 20


def xz_blocks(packed_path):
    """How many blocks `xz --list` finds in an xz file."""
    listed = subprocess.run(["xz", "--robot", "--list", packed_path], stdout=subprocess.PIPE, check=True, text=True)
    totals = next(line.split("\t") for line in listed.stdout.splitlines() if line.startswith("totals"))
    return int(totals[2])


def _xz_one(path, scale, _sevenzip, scratch):
    """One text entry of 140 MiB, an xz stream of blocks decoded
    independently (method 95)."""
    src = tempfile.mkdtemp(prefix="unz-bench-src-", dir=scratch)
    try:
        text = _text_file(src, "big.txt", _one_large_text(scale))
        block = max(64 << 10, int(XZ_BLOCK * scale))
        subprocess.run(["xz", "-T2", "--block-size=%d" % block, "-k", text], check=True)
        blocks = xz_blocks(text + ".xz")
        if blocks < 2:
            raise RuntimeError("xz made %d block of %s" % (blocks, text))
        crc, size = 0, 0
        with open(text, "rb") as f:
            for chunk in iter(lambda: f.read(CHUNK), b""):
                crc, size = zlib.crc32(chunk, crc), size + len(chunk)
        with open(text + ".xz", "rb") as f:
            packed = f.read()
        _write_raw_entry(path, "big.txt", XZ_METHOD, packed, crc, size)
    finally:
        shutil.rmtree(src, True)


def _write_raw_entry(path, name, method, packed, crc, size):
    """An archive of one entry whose packed bytes are made elsewhere (zipfile
    writes no xz entries): local header, data, central directory, end."""
    name = name.encode()
    version = 63  # APPNOTE 4.4.3.2: xz
    time, date = 12 << 11, (DATE_TIME[0] - 1980) << 9 | DATE_TIME[1] << 5 | DATE_TIME[2]
    common = struct.pack("<HHHHHIII", version, 0, method, time, date, crc, len(packed), size)
    local = b"PK\3\4" + common + struct.pack("<HH", len(name), 0) + name
    central = (b"PK\1\2" + struct.pack("<H", 3 << 8 | version) + common
               + struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, FILE_MODE, 0) + name)
    end = b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), len(local) + len(packed), 0)
    with open(path, "wb") as f:
        f.write(local + packed + central + end)


def _write_entries(path, entries):
    with zipfile.ZipFile(path, "w", compresslevel=6) as z:
        for info, data in entries:
            z.writestr(info, data)


def _write_one(path, name, method, chunks):
    with zipfile.ZipFile(path, "w", compresslevel=6) as z, z.open(_info(name, method), "w") as out:
        for chunk in chunks:
            out.write(chunk)


def _write_by_7zip(path, sevenzip, method, scale, scratch):
    src = tempfile.mkdtemp(prefix="unz-bench-src-", dir=scratch)
    try:
        for name, data in _ten_entries(scale):
            with open(os.path.join(src, name), "wb") as f:
                f.write(data)
        subprocess.run([sevenzip, "a", "-tzip", "-mm=" + method, "-bso0", "-bsp0", os.path.abspath(path), "."],
                       cwd=src, check=True)
    finally:
        shutil.rmtree(src, True)


class Shape:
    """one_large: one large entry, whose stream unz may split among cores;
    paired: a shape so small that unz and unzip are timed in pairs, run by
    run (bench/unzip_compare.py), not in the table's turns."""

    def __init__(self, key, title, method, build, one_large=False, paired=False, maker=None):
        self.key, self.title, self.method, self._build = key, title, method, build
        self.one_large, self.paired, self._maker = one_large, paired, maker

    def maker(self, sevenzip):
        if self._maker:
            return self._maker
        return "7zip" if sevenzip and self.method in ("BZip2", "LZMA") else "zipfile"

    def archive(self, cache, scale, sevenzip, scratch):
        """The shape's archive at this scale, built if the cache has none."""
        path = _cached(cache, "%s-%s-%s" % (self.key, _tag(scale), self.maker(sevenzip)))
        if not os.path.exists(path):
            by_7zip = sevenzip if self.maker(sevenzip) == "7zip" else None
            _build(path, lambda partial: self._build(partial, scale, by_7zip, scratch))
        return path


def _tag(scale):
    return "full" if scale == 1 else "1of%d" % round(1 / scale)


def _cached(cache, name):
    os.makedirs(cache, exist_ok=True)
    return os.path.join(cache, "%s-g%d.zip" % (name, GENERATION))


def _build(path, write):
    """write(partial) makes the archive under another name, renamed when whole."""
    partial = path + ".partial"
    if os.path.exists(partial):
        os.remove(partial)
    print("building %s ..." % os.path.relpath(path), flush=True)
    write(partial)
    os.replace(partial, path)


def aes_pair(cache, sevenzip, scale, scratch, password):
    """~40 MB in 25 files (24 of text, one incompressible) deflated by 7-Zip
    twice: as they are, and with AES-256."""
    plain, aes = (_cached(cache, "aes-%s-%s" % (kind, _tag(scale))) for kind in ("plain", "aes256"))
    if os.path.exists(plain) and os.path.exists(aes):
        return plain, aes
    src = tempfile.mkdtemp(prefix="unz-bench-src-", dir=scratch)
    try:
        rng, words = random.Random(7), Words(7)
        for i in range(24):
            with open(os.path.join(src, "t%02d.txt" % i), "wb") as f:
                f.write(words.text(int(1_250_000 * scale)))
        with open(os.path.join(src, "blob.bin"), "wb") as f:
            f.write(incompressible(rng, int((10 << 20) * scale)))
        for path, extra in ((plain, []), (aes, ["-mem=AES256", "-p" + password])):
            command = [sevenzip, "a", "-tzip", "-mm=Deflate", "-bso0", "-bsp0", *extra]
            _build(path, lambda partial: subprocess.run(command + [partial, "."], cwd=src, check=True))
    finally:
        shutil.rmtree(src, True)
    return plain, aes


def _zipfile_method(method):
    return {"BZip2": zipfile.ZIP_BZIP2, "LZMA": zipfile.ZIP_LZMA}[method]


def _ten(method):
    def build(path, scale, sevenzip, scratch):
        if sevenzip:
            _write_by_7zip(path, sevenzip, method, scale, scratch)
        else:
            _write_entries(path, ((_info(n, _zipfile_method(method)), d) for n, d in _ten_entries(scale)))
    return build


SHAPES = [
    Shape("mixed", "mixed sizes and kinds", "deflate", lambda p, s, _z, _t: _write_entries(p, _mixed(s))),
    Shape("small", "small text files", "deflate", lambda p, s, _z, _t: _write_entries(p, _small(s))),
    Shape("text", "one text entry", "deflate", lambda p, s, _z, _t: _one_text(p, s), one_large=True),
    Shape("stored", "one stored entry", "stored", lambda p, s, _z, _t: _one_stored(p, s)),
    Shape("bzip2", "ten entries", "BZip2", _ten("BZip2")),
    Shape("lzma", "ten entries", "LZMA", _ten("LZMA")),
    Shape("bzip2-one", "one text entry", "BZip2", _bzip2_one, one_large=True),
    Shape("xz-one", "one text entry in blocks", "xz", _xz_one, one_large=True, maker="xz"),
    Shape("tiny", "three small text files", "deflate", _tiny, paired=True),
]
