"""The unzip library through unz on archives made by real tools, and on
hostile archives made here byte by byte.

Run by CTest as: python3 test_unz.py PATH_TO_UNZ
"""
import bz2
import hashlib
import lzma
import os
import pty
import re
import resource
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

UNZ = None
THAI = "\u0e17\u0e14\u0e2a\u0e2d\u0e1a.txt"  # ทดสอบ.txt


def make_tree(root):
    os.makedirs(os.path.join(root, "sub", "deeper"))
    with open(os.path.join(root, "hello.txt"), "w") as f:
        f.write("hello world\n" * 200)
    with open(os.path.join(root, "sub", "random.bin"), "wb") as f:
        f.write(os.urandom(300_000))
    with open(os.path.join(root, "sub", "deeper", "empty"), "wb"):
        pass
    with open(os.path.join(root, THAI), "w") as f:
        f.write("thai name\n")
    script = os.path.join(root, "run.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\necho ran\n")
    os.chmod(script, 0o755)
    os.chmod(os.path.join(root, "hello.txt"), 0o640)
    old = time.mktime((2021, 3, 4, 5, 6, 8, 0, 0, -1))
    os.utime(os.path.join(root, "hello.txt"), (old, old))


def files_under(root):
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in filenames:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                out[rel] = ("link", os.readlink(path))
            else:
                with open(path, "rb") as f:
                    out[rel] = ("file", f.read())
    return out


def local_entry(name, data, method=0, flags=0, crc=None, csize=None, usize=None, stored=None, extra=b""):
    name_b = name if isinstance(name, bytes) else name.encode()
    stored = data if stored is None else stored
    crc = zlib.crc32(data) if crc is None else crc
    csize = len(stored) if csize is None else csize
    usize = len(data) if usize is None else usize
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x5A21, crc, csize, usize,
                         len(name_b), len(extra))
    central = dict(name=name_b, method=method, flags=flags, crc=crc, csize=csize, usize=usize, extra=extra)
    return header + name_b + extra + stored, central


def zip_encrypted(archive, names, cwd, wrong):
    """zip -P right, made again until no password in `wrong` passes an
    entry's encryption header check, which one in 256 wrong ones does (the
    CRC catches it later, but the questions a test counts would differ)."""
    while True:
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.run(["zip", "-q", "-P", "right", archive, *names], cwd=cwd, check=True)
        with zipfile.ZipFile(archive) as z, open(archive, "rb") as f:
            passes = False
            for info in z.infolist():
                f.seek(info.header_offset)
                local = f.read(30)
                name_len, extra_len = struct.unpack("<HH", local[26:30])
                f.seek(info.header_offset + 30 + name_len + extra_len)
                header = f.read(12)
                check = (info._raw_time >> 8) if info.flag_bits & 8 else (info.CRC >> 24)
                assert zipfile._ZipDecrypter(b"right")(header)[11] == check, "header not where it was looked for"
                for password in wrong:
                    decrypt = zipfile._ZipDecrypter(password.encode())
                    passes |= decrypt(header)[11] == check
        if not passes:
            return


def build_zip(entries, mode=0o100644, host=3):
    """entries: list of (name, data, options); returns archive bytes."""
    body = b""
    centrals = []
    for name, data, opts in entries:
        opts = dict(opts)
        offset = opts.pop("offset", len(body))
        blob, c = local_entry(name, data, **opts)
        c["offset"] = offset
        body += blob
        centrals.append(c)
    cd = b""
    for c in centrals:
        cd += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (host << 8) | 20, 20, c["flags"], c["method"], 0, 0x5A21,
                          c["crc"], c["csize"], c["usize"], len(c["name"]), len(c["extra"]), 0, 0, 0, mode << 16,
                          c["offset"]) + c["name"] + c["extra"]
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(centrals), len(centrals), len(cd), len(body), 0)
    return body + cd + end


class Base(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="unztest")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def p(self, *parts):
        return os.path.join(self.tmp, *parts)

    def unz(self, archive, dest, *args, stdin=""):
        return subprocess.run([UNZ, *args, "-d", dest, archive], capture_output=True, text=True, errors="replace",
                              input=stdin, timeout=120)

    def unz_on_terminal(self, args, typed="", cwd=None, stdin_is_terminal=True):
        """unz with a terminal as stdin and stderr, as a user runs it, with
        `typed` typed ahead (or with only stderr on the terminal and stdin
        empty).  Returns the status, stdout and what the terminal showed
        (line ends as "\\n")."""
        master, slave = pty.openpty()
        with os.fdopen(master, "r+b", buffering=0) as tty:
            proc = subprocess.Popen([UNZ, *args], stdin=slave if stdin_is_terminal else subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=slave, cwd=cwd)
            os.close(slave)
            tty.write(typed.encode())
            shown = b""
            try:
                while chunk := tty.read(4096):
                    shown += chunk
            except OSError:  # the other end closed
                pass
            out = proc.stdout.read()
            proc.stdout.close()
            status = proc.wait(timeout=60)
        return status, out.decode(errors="replace"), shown.decode(errors="replace").replace("\r\n", "\n")

    def write(self, name, data):
        path = self.p(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def no_leftovers(self, dest):
        for dirpath, _, filenames in os.walk(dest):
            for n in filenames:
                self.assertFalse(n.startswith(".unz-"), "temporary file left: " + n)


class RoundTrips(Base):
    def setUp(self):
        super().setUp()
        self.src = self.p("src")
        make_tree(self.src)

    def check(self, archive, password=None, with_links=False):
        ours, theirs = self.p("ours"), self.p("theirs")
        shutil.rmtree(ours, True)
        shutil.rmtree(theirs, True)
        args = ["-o"] + (["-P", password] if password else [])
        r = self.unz(archive, ours, *args)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.no_leftovers(ours)
        with zipfile.ZipFile(archive) as z:
            z.extractall(theirs, pwd=password.encode() if password else None)
            infos = z.infolist()
        got, want = files_under(ours), files_under(theirs)
        # Python reads names from Unix hosts without the UTF-8 flag as code
        # page 437; they are the stored bytes, which are UTF-8 here.
        for info in infos:
            if not info.flag_bits & 0x800 and info.create_system == 3:
                stored = info.filename.encode("cp437").decode("utf-8")
                old = os.path.normpath(info.filename)
                if old in want and stored != info.filename:
                    want[os.path.normpath(stored)] = want.pop(old)
                info.filename = stored
        for rel, (kind, content) in want.items():
            if kind == "file" and rel in got and got[rel][0] == "link":
                # Python writes links as files holding the target.
                self.assertEqual(got[rel][1].encode(), content, rel)
            else:
                self.assertEqual(got.get(rel), (kind, content), rel)
        self.assertEqual(set(got), set(want))
        for info in infos:
            path = os.path.join(ours, info.filename)
            if info.is_dir() or os.path.islink(path):
                continue
            st = os.stat(path)
            expected = time.mktime(info.date_time + (0, 0, -1))
            self.assertLessEqual(abs(st.st_mtime - expected), 2, info.filename)
            unix_mode = (info.external_attr >> 16) & 0o777
            if info.create_system == 3 and unix_mode:
                self.assertEqual(stat.S_IMODE(st.st_mode), unix_mode, info.filename)
        if with_links:
            self.assertTrue(os.path.islink(os.path.join(ours, "link")))

    def test_debian_zip(self):
        os.symlink("hello.txt", os.path.join(self.src, "link"))
        for flags, name in ((["-r"], "deflate"), (["-r", "-0"], "stored"), (["-r", "-Z", "bzip2"], "bzip2")):
            with self.subTest(name):
                a = self.p(name + ".zip")
                subprocess.run(["zip", "-q", *flags, a, "."], cwd=self.src, check=True)
                self.check(a)
        a = self.p("links.zip")
        subprocess.run(["zip", "-q", "-r", "-y", a, "."], cwd=self.src, check=True)
        self.check(a, with_links=True)
        os.remove(os.path.join(self.src, "link"))
        a = self.p("secret.zip")
        subprocess.run(["zip", "-q", "-r", "-P", "s3cret", a, "."], cwd=self.src, check=True)
        self.check(a, password="s3cret")

    def test_python_zipfile(self):
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA):
            with self.subTest(method=method):
                a = self.p("py%d.zip" % method)
                with zipfile.ZipFile(a, "w", method) as z:
                    for rel in sorted(files_under(self.src)):
                        z.write(os.path.join(self.src, rel), rel)
                self.check(a)
        # zip64 records and streamed entries with data descriptors.
        a = self.p("z64.zip")
        with zipfile.ZipFile(a, "w", zipfile.ZIP_DEFLATED) as z:
            for rel in sorted(files_under(self.src)):
                info = zipfile.ZipInfo.from_file(os.path.join(self.src, rel), rel)
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(os.path.join(self.src, rel), "rb") as f, z.open(info, "w", force_zip64=True) as w:
                    w.write(f.read())
        self.check(a)

        class Unseekable:
            def __init__(self, f):
                self.f = f

            def write(self, b):
                return self.f.write(b)

            def flush(self):
                self.f.flush()

        a = self.p("streamed.zip")
        with open(a, "wb") as raw:
            with zipfile.ZipFile(Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as z:
                for rel in sorted(files_under(self.src)):
                    with open(os.path.join(self.src, rel), "rb") as f:
                        z.writestr(rel, f.read())
        with zipfile.ZipFile(a) as z:
            self.assertTrue(all(i.flag_bits & 8 for i in z.infolist()))
        self.check(a)

    def test_7zip_and_bsdtar(self):
        for mm in ("Deflate", "BZip2", "LZMA"):
            with self.subTest(mm):
                a = self.p("7z-%s.zip" % mm)
                subprocess.run(["7zz", "a", "-tzip", "-bd", "-mm=" + mm, a, "."], cwd=self.src, check=True,
                               stdout=subprocess.DEVNULL)
                with zipfile.ZipFile(a) as z:
                    if mm == "LZMA":
                        self.assertEqual(z.infolist()[0].compress_type, zipfile.ZIP_LZMA)
                self.check(a)
        a = self.p("7z-crypt.zip")
        subprocess.run(["7zz", "a", "-tzip", "-bd", "-pab12", "-mem=ZipCrypto", a, "."], cwd=self.src, check=True,
                       stdout=subprocess.DEVNULL)
        self.check(a, password="ab12")
        a = self.p("bsdtar.zip")
        subprocess.run(["bsdtar", "-a", "-cf", a, "."], cwd=self.src, check=True)
        self.check(a)

    def test_zstd_and_xz_entries(self):
        data = b"packed elsewhere " * 20000 + os.urandom(100_000)
        packers = (("zstd", 93, lambda d: subprocess.run(["zstd", "-q", "-c"], input=d, capture_output=True,
                                                         check=True).stdout),
                   ("xz", 95, lambda d: lzma.compress(d, format=lzma.FORMAT_XZ)))
        for name, method, pack in packers:
            with self.subTest(name):
                a = self.p(name + ".zip")
                with open(a, "wb") as f:
                    f.write(build_zip([("z.txt", data, dict(method=method, stored=pack(data)))]))
                r = self.unz(a, self.p(name))
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(self.p(name, "z.txt"), "rb") as f:
                    self.assertEqual(f.read(), data)


class Hostile(Base):

    def test_unsafe_names_are_refused(self):
        names = ["../evil.txt", "/abs.txt", "C:\\evil.txt", "c:evil.txt", "a\\..\\..\\evil.txt",
                 "ok/../../evil.txt", b"nul\x00byte.txt", "..", "./../evil.txt", b"\x81\x00../x.txt"]
        entries = [(n, b"bad", {}) for n in names] + [("good.txt", b"good", {})]
        # Made on MS-DOS: non-ASCII names go through the OEM code page.
        a = self.write("names.zip", build_zip(entries, host=0))
        dest = self.p("box", "dest")
        r = self.unz(a, dest)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(sorted(os.listdir(dest)), ["good.txt"])
        self.assertEqual(os.listdir(self.p("box")), ["dest"])
        self.assertFalse(os.path.exists(self.p("evil.txt")))
        self.assertEqual(r.stderr.count("unz: skipping"), len(names), r.stderr)

    def test_an_archive_that_is_no_file_is_refused_at_once(self):
        fifo = self.p("pack.zip")
        os.mkfifo(fifo)  # nobody writes to it: reading it would wait for ever
        for archive in (fifo, "/dev/zero", self.tmp):
            with self.subTest(archive):
                r = self.unz(archive, self.p("dest"))
                self.assertEqual(r.returncode, 9, r.stderr)
                self.assertIn("is not a file", r.stderr)
                self.assertFalse(os.path.exists(self.p("dest")))

    def test_symlinks_never_lead_out(self):
        outside = self.p("outside")
        os.makedirs(outside)
        # A link entry pointing out, then a file through it.
        entries = [("up", b"../outside", {}), ("up/planted.txt", b"x", {}),
                   ("inner", b"sub/x", {}), ("sub/x", b"fine", {})]
        body = build_zip(entries, mode=0o120777)
        a = self.write("links.zip", body)
        dest = self.p("dest")
        r = self.unz(a, dest)
        self.assertNotEqual(r.returncode, 0)
        self.assertEqual(os.listdir(outside), [])
        # "up" could not be a link; the file below it went into a real folder.
        self.assertFalse(os.path.islink(os.path.join(dest, "up")))
        self.assertTrue(os.path.islink(os.path.join(dest, "inner")))
        # A link already in the destination is not followed either.
        os.symlink(outside, os.path.join(dest, "planted"))
        a = self.write("through.zip", build_zip([("planted/file.txt", b"x", {})]))
        r = self.unz(a, dest)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(os.listdir(outside), [])

    def test_damage_overlap_and_methods(self):
        good = b"".join(b"%d payload, " % i for i in range(3000))
        deflated = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = deflated.compress(good) + deflated.flush()
        cases = [
            ("crc", build_zip([("f.txt", good, dict(crc=1234))]), 1),
            ("corrupt", build_zip([("f.txt", good, dict(method=8, stored=packed[:200] + bytes(b ^ 0x5A for b in packed[200:240]) + packed[240:]))]), 1),
            ("declared smaller", build_zip([("f.txt", good, dict(method=8, stored=packed, usize=100))]), 1),
            ("declared larger", build_zip([("f.txt", good, dict(method=8, stored=packed, usize=len(good) + 100))]), 1),
            ("unsupported method", build_zip([("f.txt", good, dict(method=98, stored=packed))]), 81),
            ("overlap", build_zip([("f.txt", good, {}), ("g.txt", good, dict(offset=0))]), 1),
        ]
        for name, body, status in cases:
            with self.subTest(name):
                dest = self.p("d-" + name.replace(" ", "_"))
                a = self.write(name.replace(" ", "_") + ".zip", body)
                r = self.unz(a, dest)
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                self.assertEqual(os.listdir(dest), [], name)
                # One line per file lost (all of them), however it was found out.
                with zipfile.ZipFile(a) as z:
                    self.assertEqual(len(r.stderr.splitlines()), len(z.namelist()), r.stderr)
        # The damaged file never replaces a good one already there.
        dest = self.p("keep")
        os.makedirs(dest)
        with open(os.path.join(dest, "f.txt"), "wb") as f:
            f.write(b"original")
        r = self.unz(self.p("crc.zip"), dest, "-o")
        self.assertEqual(r.returncode, 1)
        with open(os.path.join(dest, "f.txt"), "rb") as f:
            self.assertEqual(f.read(), b"original")
        self.no_leftovers(dest)

    def test_invalid_and_truncated_archives(self):
        with zipfile.ZipFile(self.p("ok.zip"), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("a.txt", "a" * 10000)
        whole = open(self.p("ok.zip"), "rb").read()
        for name, body in (("text", b"just some text"), ("cut", whole[:len(whole) // 2]), ("empty", b"")):
            with self.subTest(name):
                r = self.unz(self.write(name + ".zip", body), self.p("d"))
                self.assertEqual(r.returncode, 3, r.stderr)
        r = self.unz(self.p("missing.zip"), self.p("d"))
        self.assertEqual(r.returncode, 9)

    def test_a_directory_holding_more_than_its_end_record_counts(self):
        files = [("a.txt", b"alpha", {}), ("b.txt", b"beta" * 100, {}), ("c.txt", b"gamma", {})]
        body = bytearray(build_zip(files))
        end = body.rindex(b"PK\x05\x06")
        body[end + 8:end + 12] = struct.pack("<HH", 1, 1)
        # All are extracted, but the archive is not sound: as unzip, 3.
        r = self.unz(self.write("miscounted.zip", bytes(body)), self.p("d"))
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertEqual(files_under(self.p("d")), {name: ("file", data) for name, data, _ in files})

    @staticmethod
    def claiming_size_of_last(body, size):
        """The archive with its last central entry claiming `size` bytes:
        0xFFFFFFFF, and a zip64 extra field right after its name, at the end
        of the directory."""
        big_extra = struct.pack("<HHQ", 0x0001, 8, size)
        cd_start = body.rindex(b"PK\x01\x02")
        entry = bytearray(body[cd_start:body.rindex(b"PK\x05\x06")])
        entry[24:28] = b"\xff\xff\xff\xff"
        entry[30:32] = struct.pack("<H", len(big_extra))
        end = bytearray(body[body.rindex(b"PK\x05\x06"):])
        patched = bytes(entry) + big_extra
        end[12:16] = struct.pack("<I", struct.unpack("<I", end[12:16])[0] + len(big_extra))
        return body[:cd_start] + patched + bytes(end)

    def test_declared_sizes_beyond_the_free_space_write_nothing(self):
        # Two entries; the second claims 2^50 bytes through a zip64 field.
        # It is PPMd, whose output has no bound, so that size is believable.
        body = build_zip([("small.txt", b"fits", {}), ("huge.bin", b"tiny", dict(method=98))])
        archive = self.write("huge.zip", self.claiming_size_of_last(body, 1 << 50))
        dest = self.p("full")
        r = self.unz(archive, dest)
        self.assertEqual(r.returncode, 50, r.stdout + r.stderr)
        self.assertIn("nothing was extracted", r.stderr)
        self.assertEqual(os.listdir(dest), [])

    def test_a_size_stored_bytes_cannot_hold_damages_that_entry_alone(self):
        body = build_zip([("small.txt", b"fits", {}), ("huge.bin", b"tiny", {})])
        archive = self.write("liar.zip", self.claiming_size_of_last(body, 1 << 54))
        dest = self.p("out")
        r = self.unz(archive, dest)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn('skipping "huge.bin": it claims 18014398509481984 bytes, more than its 4 stored bytes can hold',
                      r.stderr)
        self.assertEqual(files_under(dest), {"small.txt": ("file", b"fits")})

    def test_a_window_beyond_the_memory_limit_is_no_damage(self):
        data = b"".join(b"%d a line\n" % i for i in range(20000))
        frame = bytearray(subprocess.run(["zstd", "-q", "-c"], input=data, capture_output=True, check=True).stdout)
        self.assertEqual(frame[4] & 0x20, 0, "a frame made from a pipe has a window descriptor")
        frame[5] = (40 - 10) << 3  # a 1 TiB window, the frame's data unchanged
        archive = self.write("window.zip", build_zip([("w.txt", data, dict(method=93, stored=bytes(frame)))]))
        r = self.unz(archive, self.p("out"))
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn('skipping "w.txt": it needs 1048577 MiB of memory to decode', r.stderr)
        self.assertNotIn("damaged", r.stderr)

    def test_a_listing_total_never_wraps(self):
        body = build_zip([("small.txt", b"fits", {}), ("huge.bin", b"tiny", {})])
        archive = self.write("wrap.zip", self.claiming_size_of_last(body, (1 << 64) - 1))
        r = subprocess.run([UNZ, "-v", archive], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        total = r.stdout.splitlines()[-1].split()
        self.assertEqual(total[0], str((1 << 64) - 1), r.stdout)
        self.assertEqual(total[1], "8", r.stdout)

    def test_passwords_and_exit_codes(self):
        src = self.p("src")
        os.makedirs(src)
        with open(os.path.join(src, "s.txt"), "w") as f:
            f.write("secret text\n")
        a = self.p("enc.zip")
        zip_encrypted(a, ["s.txt"], src, ["wrong", "no", "nope"])
        # A wrong -p; none at all, with nothing to read on stdin.
        for name, args, said, unsaid in (("wrong", ["-P", "wrong"], "incorrect password", "no password"),
                                         ("none", [], "no password", "incorrect password")):
            with self.subTest(name):
                r = self.unz(a, self.p(name), *args)
                self.assertEqual(r.returncode, 82, r.stderr)
                self.assertIn(said, r.stderr)
                self.assertNotIn(unsaid, r.stderr)
                self.assertEqual(os.listdir(self.p(name)), [])
        # Asked on the terminal: wrong twice, then right.
        status, _, shown = self.unz_on_terminal([a, "-d", self.p("t")], "no\nnope\nright\n")
        self.assertEqual(status, 0, shown)
        self.assertEqual(shown.count("incorrect password"), 2, shown)
        self.assertEqual(open(self.p("t", "s.txt")).read(), "secret text\n")
        # -n keeps existing files; specs select.
        r = self.unz(a, self.p("t"), "-n", "-P", "right")
        self.assertEqual(r.returncode, 0)
        r = subprocess.run([UNZ, "-o", "-P", "right", a, "-d", self.p("t"), "nomatch*"], capture_output=True)
        self.assertEqual(r.returncode, 11)

    def test_something_in_the_way(self):
        a = self.write("one.zip", build_zip([("f.txt", b"data", {})]))
        # DEST itself is a file; a folder stands where the file goes.
        for name, folder in (("dest_is_a_file", False), ("folder_in_the_way", True)):
            with self.subTest(name):
                blocker = self.p(name, "f.txt") if folder else self.p(name)
                if folder:
                    os.makedirs(blocker)
                else:
                    open(blocker, "wb").close()
                r = self.unz(a, self.p(name))
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertTrue(r.stderr.strip())
                self.assertEqual(os.path.isdir(blocker), folder)

    def test_control_characters_are_shown_escaped(self):
        for ctl in ("\x1b", "\x7f"):
            with self.subTest(ord(ctl)):
                name = "a" + ctl + "[2J.txt"
                # Once named by -c (on stdout), once damaged (on stderr).
                a = self.write("ctl.zip", build_zip([(name, b"x", {}), (name, b"damaged", dict(crc=1))]))
                r = subprocess.run([UNZ, "-c", a], capture_output=True, text=True, errors="replace", timeout=60)
                shown = "a\\x%02x[2J.txt" % ord(ctl)
                self.assertIn(shown, r.stdout)
                self.assertIn(shown, r.stderr)
                self.assertNotIn(ctl, r.stdout + r.stderr)

    def test_a_nul_in_a_name_is_shown_whole(self):
        # The name as stored, and in a Unicode path field that belongs to it.
        field = struct.pack("<BI", 1, zlib.crc32(b"plain.txt")) + b"c\x00d.txt"
        cases = [("stored", b"a\x00b.txt", {}, "a\\x00b.txt"),
                 ("unicode path", b"plain.txt", dict(extra=struct.pack("<HH", 0x7075, len(field)) + field),
                  "c\\x00d.txt")]
        for what, name, opts, shown in cases:
            with self.subTest(what):
                a = self.write("nul.zip", build_zip([(name, b"bad", opts), ("ok.txt", b"good", {})]))
                dest = self.p("nul-" + what)
                r = self.unz(a, dest)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stderr, 'unz: skipping "%s": its name holds a NUL byte\n' % shown)
                self.assertEqual(os.listdir(dest), ["ok.txt"])
                listed = subprocess.run([UNZ, "-l", a], capture_output=True, text=True, timeout=60)
                self.assertEqual(listed.returncode, 0, listed.stderr)
                self.assertRegex(listed.stdout, "  " + re.escape(shown) + "\n.*  ok.txt\n")


class Interrupts(Base):
    @classmethod
    def setUpClass(cls):
        # A GiB of zeros: a few MB packed, long enough to write to be caught
        # in the middle.
        cls.store = tempfile.mkdtemp(prefix="unzbig")
        cls.big = os.path.join(cls.store, "big.zip")
        zeros = bytes(1 << 20)
        with zipfile.ZipFile(cls.big, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
            with z.open("big.bin", "w", force_zip64=True) as w:
                for _ in range(1024):
                    w.write(zeros)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.store, True)

    def older_file(self, dest):
        os.makedirs(dest)
        path = os.path.join(dest, "big.bin")
        with open(path, "wb") as f:
            f.write(b"older")
        return path

    def check_interrupted(self, proc, dest, older):
        _, err = proc.communicate()
        self.assertEqual(proc.returncode, 80, err)
        self.assertEqual(err.splitlines()[-1:], ["unz: interrupted"])
        self.no_leftovers(dest)
        with open(older, "rb") as f:
            self.assertEqual(f.read(), b"older")

    def test_a_signal_mid_entry_keeps_the_older_file(self):
        for sig, relative in ((signal.SIGINT, False), (signal.SIGTERM, True)):
            with self.subTest(sig.name, relative=relative):
                dest = self.p("out-" + sig.name)
                older = self.older_file(dest)
                big, dest_given = [os.path.relpath(x, self.tmp) if relative else x for x in (self.big, dest)]
                proc = subprocess.Popen([UNZ, "-o", big, "-d", dest_given], cwd=self.tmp, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                while proc.poll() is None and not any(n.endswith(".part") for n in os.listdir(dest)):
                    time.sleep(0.01)
                proc.send_signal(sig)
                self.check_interrupted(proc, dest, older)

    def test_a_signal_while_asking_ends_the_run(self):
        dest = self.p("out")
        older = self.older_file(dest)
        # The terminal stays open and silent: only the signal can end the
        # question.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        proc = subprocess.Popen([UNZ, self.big, "-d", dest], stdin=slave, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        os.close(slave)
        asked = b""
        while b"replace" not in asked:
            chunk = os.read(proc.stderr.fileno(), 4096)
            if not chunk:
                break
            asked += chunk
        proc.send_signal(signal.SIGINT)
        proc.wait(timeout=60)  # a safeguard: a missed signal would wait forever
        self.check_interrupted(proc, dest, older)
    def start_and_wait_for_part(self, archive, dest):
        proc = subprocess.Popen([UNZ, "-o", archive, "-d", dest], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        # Until the temporary file holds bytes: a killed run's empty, fresh
        # temporary file is left for a writer that may not have locked it yet.
        def written():
            for n in os.listdir(dest):
                try:
                    if n.endswith(".part") and os.path.getsize(os.path.join(dest, n)) > 0:
                        return True
                except FileNotFoundError:
                    pass  # renamed into place meanwhile
            return False
        while proc.poll() is None and not written():
            time.sleep(0.01)
        return proc

    def test_an_archive_cut_while_read_is_damaged_not_a_crash(self):
        # The GiB first, then big.bin: too large to be decoded ahead, its
        # bytes are read only once the first is written, by when they are
        # cut off.
        archive = self.p("cut.zip")
        zeros = bytes(1 << 20)
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
            for name, mib in (("first.bin", 1024), ("big.bin", 96)):
                with z.open(name, "w", force_zip64=True) as w:
                    for _ in range(mib):
                        w.write(zeros)
            cut = z.getinfo("big.bin").header_offset + 40
        dest = self.p("out")
        older = self.older_file(dest)
        proc = self.start_and_wait_for_part(archive, dest)
        os.truncate(archive, cut)
        _, err = proc.communicate()
        self.assertGreater(proc.returncode, 0, err)  # an exit status, not a signal
        self.assertIn("big.bin", err)
        self.no_leftovers(dest)
        with open(older, "rb") as f:
            self.assertEqual(f.read(), b"older")

    def test_the_next_run_removes_what_a_killed_run_left(self):
        dest = self.p("out")
        older = self.older_file(dest)
        proc = self.start_and_wait_for_part(self.big, dest)
        proc.kill()
        proc.wait()
        self.assertTrue(any(n.endswith(".part") for n in os.listdir(dest)))
        with open(older, "rb") as f:
            self.assertEqual(f.read(), b"older")
        small = self.p("small.zip")
        with zipfile.ZipFile(small, "w") as z:
            z.writestr("other.txt", "other")
        r = self.unz(small, dest)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.no_leftovers(dest)


class Limits(Base):
    """What a run costs where the folders are deep or many, and the limit
    on open files is low."""

    def test_a_deep_folder_is_opened_once_not_once_a_file(self):
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        depth, files = 1000, 2000
        folder = "d/" * depth
        a = self.write("deep.zip", build_zip([(folder + "f%d" % i, b"x", {}) for i in range(files)]))
        dest = self.p("dest")
        self.addCleanup(subprocess.run, ["rm", "-rf", dest])  # deeper than shutil.rmtree goes
        summary = self.p("calls")
        # LeakSanitizer traces the process itself at its exit, which it
        # can't while strace does.
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        r = subprocess.run(["strace", "-f", "-c", "-o", summary, "-e", "trace=openat", UNZ, "-q", a, "-d", dest],
                           capture_output=True, text=True, timeout=600, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(summary) as f:
            opens = [int(line.split()[3]) for line in f if line.split()[-1:] == ["openat"]]
        # A file takes an open or two; walking the folders again for each
        # one would take depth × files.
        self.assertLess(opens[0], 3 * files + 2 * depth)
        self.assertEqual(len(os.listdir(os.path.join(dest, *folder.split("/")))), files)

    def test_a_low_limit_on_open_files_is_raised_and_shared(self):
        a = self.write("many.zip", build_zip([("f%d/file.txt" % i, b"%d" % i, {}) for i in range(3000)]))
        dest = self.p("dest")
        r = subprocess.run([UNZ, "-q", a, "-d", dest], capture_output=True, text=True, timeout=120,
                           preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (512, 20000)))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(os.listdir(dest)), 3000)
        with open(os.path.join(dest, "f2999", "file.txt")) as f:
            self.assertEqual(f.read(), "2999")


class LargeEntries(Base):
    """Deflate entries past the in-memory bound are decoded in place in
    their reserved file: whole when sound, caught when not."""

    def setUp(self):
        super().setUp()
        self.data = b"".join(b"%08d a line of some long text\n" % i for i in range(2_600_000))  # ~83 MB
        packer = zlib.compressobj(1, zlib.DEFLATED, -15)
        self.packed = packer.compress(self.data) + packer.flush()

    def test_sound_damaged_and_misdeclared(self):
        middle = len(self.packed) // 2
        cases = [
            ("sound", dict(), 0),
            ("damaged", dict(stored=self.packed[:middle] + bytes(64) + self.packed[middle + 64:]), 1),
            ("declared larger", dict(usize=len(self.data) + 100), 1),
            ("declared smaller", dict(usize=len(self.data) - 100), 1),
        ]
        for name, opts, status in cases:
            with self.subTest(name):
                dest = self.p("d-" + name.replace(" ", "_"))
                options = dict(method=8, stored=self.packed)
                options.update(opts)
                archive = self.write(name.replace(" ", "_") + ".zip",
                                     build_zip([("big.txt", self.data, options)]))
                r = self.unz(archive, dest)
                self.assertEqual(r.returncode, status, r.stderr)
                self.no_leftovers(dest)
                if status == 0:
                    with open(os.path.join(dest, "big.txt"), "rb") as f:
                        self.assertTrue(f.read() == self.data)  # no megabytes printed
                else:
                    self.assertEqual(os.listdir(dest), [])
                os.remove(archive)


def aes_entry(name, password):
    """A WinZip AES-256 entry whose password verifier is `password`'s; the
    data behind it are never reached with another password."""
    salt = bytes(range(16))
    verifier = hashlib.pbkdf2_hmac("sha1", password.encode(), salt, 1000, 66)[64:]
    stored = salt + verifier + b"\0" * 4 + b"\0" * 10
    extra = struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", 3, 0)
    return (name, b"data", dict(method=99, flags=1, crc=0, stored=stored, extra=extra))


class Libraries(Base):
    """UnzDll.so opens a decoder's library, or libcrypto, only when an entry
    needs it (libdeflate's CRC-32 serves every entry)."""

    LOADED = re.compile(r"file=(lib[a-z0-9]+)\.so[^ ]* \[\d+\];")
    KNOWN = {"libz", "libdeflate", "libisal", "libbz2", "liblzma", "libzstd", "libcrypto"}

    def opened(self, archive, *args):
        r = subprocess.run([UNZ, "-o", *args, archive, "-d", self.p("out")], capture_output=True, text=True,
                           errors="replace", env=dict(os.environ, LD_DEBUG="files"), timeout=60)
        return set(self.LOADED.findall(r.stderr)) & self.KNOWN

    def test_each_method_opens_its_library_alone(self):
        data = b"opened when needed " * 200
        deflate = zlib.compressobj(6, zlib.DEFLATED, -15)
        zstd = subprocess.run(["zstd", "-q", "-c"], input=data, capture_output=True, check=True).stdout
        cases = (("stored", [("a.txt", data, {})], (), set()),
                 ("deflate", [("a.txt", data, dict(method=8, stored=deflate.compress(data) + deflate.flush()))], (),
                  set()),
                 ("bzip2", [("a.txt", data, dict(method=12, stored=bz2.compress(data)))], (), {"libbz2"}),
                 ("xz", [("a.txt", data, dict(method=95, stored=lzma.compress(data, format=lzma.FORMAT_XZ)))], (),
                  {"liblzma"}),
                 ("zstd", [("a.txt", data, dict(method=93, stored=zstd))], (), {"libzstd"}),
                 ("aes", [aes_entry("s.txt", "right")], ("-P", "wrong"), {"libcrypto"}))
        for name, entries, args, needs in cases:
            with self.subTest(name):
                archive = self.write(name + ".zip", build_zip(entries))
                self.assertEqual(self.opened(archive, *args), {"libdeflate"} | needs)


class CommandLine(Base):
    """unz as users of unzip know it: options, patterns, listing, testing,
    what it prints and when."""

    def setUp(self):
        super().setUp()
        src = self.p("src")
        os.makedirs(os.path.join(src, "docs"))
        for rel, text in (("a1.txt", "one\n"), ("b2.txt", "two\n"), ("c3.md", "three\n"),
                          ("docs/guide.txt", "guide " * 100)):
            with open(os.path.join(src, rel), "w") as f:
                f.write(text)
        self.zip = self.p("t.zip")
        subprocess.run(["zip", "-qr", self.zip, "."], cwd=src, check=True)
        self.damaged = self.write("bad.zip", build_zip([("ok.txt", b"fine", {}), ("bad.txt", b"data", dict(crc=1))]))
        self.aes = self.write("aes.zip", build_zip([aes_entry("s.txt", "right")]))
        self.enc = self.p("enc.zip")
        zip_encrypted(self.enc, ["a1.txt", "b2.txt"], src, ["no"])
        self.cwd = self.p("cwd")  # where -l and -t run: they must leave it empty
        os.makedirs(self.cwd)

    def expand(self, args):
        """The placeholders of a case's arguments; {dest} is "-d DEST"."""
        out = []
        for a in args:
            if a == "{dest}":
                out += ["-d", self.p("dest")]
            else:
                out.append(a.replace("{zip}", self.zip).replace("{bad}", self.damaged).replace("{aes}", self.aes)
                           .replace("{enc}", self.enc))
        return out

    def run_unz(self, args, stdin=""):
        return subprocess.run([UNZ, *self.expand(args)], capture_output=True, text=True, errors="replace",
                              input=stdin, cwd=self.cwd, timeout=60)

    def extracted(self):
        return sorted(os.path.relpath(os.path.join(d, f), self.p("dest"))
                      for d, _, fs in os.walk(self.p("dest")) for f in fs)

    def test_command_lines(self):
        every = ["a1.txt", "b2.txt", "c3.md", "docs/guide.txt"]
        # args, stdin, exit, files in DEST (None: no DEST at all), what
        # stdout and stderr hold (regexes), what stderr must not hold.
        cases = [
            (["{zip}", "{dest}"], "", 0, every, "^$", "^$", None),
            # Options anywhere, as for unzip; -x names up to the next option.
            (["{zip}", "-x", "docs/*", "{dest}"], "", 0, every[:3], "^$", "^$", None),
            (["{dest}", "{zip}", "*.txt", "-x", "docs/*", "b*"], "", 0, ["a1.txt"], "^$", "^$", None),
            (["{zip}", "-x", "a*", "-q", "b2.txt", "{dest}"], "", 0, ["b2.txt"], "^$", "^$", None),
            (["-qo", "{zip}", "{dest}"], "", 0, every, "^$", "^$", None),
            (["{zip}", "-x"], "", 10, None, "^$", "-x needs a name", None),
            (["{zip}", "-d"], "", 10, None, "^$", "-d needs a folder", None),
            (["{zip}", "-a"], "", 10, None, "^$", "unknown option -a", None),
            (["-x", "a*"], "", 10, None, "^$", "ARCHIVE is missing", None),
            # "-" reads stdin: here nothing, which is no archive.
            (["-", "{dest}"], "", 9, None, "^$", "^unz: \"-\" is not a zip archive: no entry begins in it\n", None),
            (["-c", "-"], "", 10, None, "^$", "-c can't read the archive from standard input", None),
            (["{zip}", "{dest}", "[ab][0-9].txt"], "", 0, every[:2], "^$", "^$", None),
            (["{zip}", "{dest}", "[!ab]*"], "", 0, ["c3.md", "docs/guide.txt"], "^$", "^$", None),
            (["{zip}", "{dest}", "[^a-b]?.*"], "", 0, ["c3.md"], "^$", "^$", None),
            (["{zip}", "{dest}", "a1.txt", "zz*", "-x", "qq"], "", 11, ["a1.txt"], "^$",
             "caution: filename not matched:  zz\\*\n.*excluded filename not matched:  qq", None),
            # A name that matched, but only entries -x leaves out: said;
            # nothing selected at all is exit 11, as with unzip.
            (["{zip}", "{dest}", "a1.txt", "-x", "a1.txt"], "", 11, [], "^$", "^unz: a1.txt is also excluded\n$", None),
            (["{zip}", "{dest}", "a*", "b2.txt", "-x", "a1.txt"], "", 0, ["b2.txt"], "^$",
             "^unz: a\\* is also excluded\n$", None),
            (["-l", "{zip}", "c3.md", "-x", "*.md"], "", 11, None, " 0 files\n$", "^unz: c3.md is also excluded\n$",
             None),
            # A name that selects a folder alone selected something.
            (["{zip}", "{dest}", "docs/"], "", 0, [], "^$", "^$", None),
            (["-q", "{zip}", "{dest}"], "", 0, every, "^$", "^$", None),
            (["-v", "{zip}", "*.txt"], "", 0, None,
             "^Archive:  .*t.zip\n +Length +Method +Size +Cmpr +Date +Time +CRC-32 +Name\n(.*\n)*"
             " +4 +Stored +4 +0% [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} f817a89f  a1.txt\n(.*\n)*"
             " +600 +Defl:N +[0-9]+ +9[0-9]% .* docs/guide.txt\n-.*\n +608 +[0-9]+ +9[0-9]% +3 files\n$", "^$",
             None),
            (["-t", "{zip}"], "", 0, None, "^$", "^$", None),
            (["-t", "{bad}"], "", 1, None, "^$", "bad.txt.*damaged.*\n.*error was detected", "ok.txt"),
            (["-t", "-P", "wrong", "{aes}"], "", 82, None, "^$", "incorrect password", None),
            # In the archive's order, as unzip writes them.
            (["-p", "{zip}", "c3.md", "a1.txt"], "", 0, None, "^one\nthree\n$", "^$", None),
            # A damaged entry is found at its end, once its bytes went out.
            (["-p", "{bad}"], "", 1, None, "^finedata$", "^unz: skipping \"bad.txt\": its data are damaged", None),
            (["-p", "-P", "right", "{aes}"], "", 1, None, "^", "authentication code does not match", None),
            # Without a terminal nothing is asked: no password, said once.
            (["{enc}", "{dest}"], "right\n", 82, [], "^$",
             "^unz: no terminal to ask on: entries that need a password are skipped \\(give it with -P\\)\n"
             "[^\n]*a1.txt[^\n]*\n[^\n]*b2.txt[^\n]*\n$", None),
            (["-l", "-t", "{zip}"], "", 10, None, "^$", "-l and -t can't be used together", None),
            (["-tp", "{zip}"], "", 10, None, "^$", "-t and -p can't be used together", None),
            (["-lv", "{zip}", "c3.md"], "", 0, None, "CRC-32(.*\n)*.*c3.md\n(.*\n)*.* 1 file\n$", "^$", None),
            (["-Z1", "{zip}", "*.txt"], "", 0, None, "^(a1|b2).txt\n(a1|b2).txt\ndocs/guide.txt\n$", "^$", None),
            (["-Z", "-v", "{zip}"], "", 10, None, "^$", "only -Z1", None),
            (["--help"], "", 0, None, "-x NAME.*\n(.*\n)*.*-l .*\n(.*\n)*.* 2  the unzip library.*\n(.*\n)*.* 10  bad usage",
             "^$", None),
            (["--version"], "", 0, None, "^unz [0-9.]+\nUnzDll 160 ", "^$", None),
            (["-v"], "", 0, None, "^unz [0-9.]+\nUnzDll 160 ", "^$", None),
        ]
        for args, stdin, status, files, out, err, not_err in cases:
            with self.subTest(" ".join(args)):
                shutil.rmtree(self.p("dest"), True)
                r = self.run_unz(args, stdin)
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                self.assertRegex(r.stdout, out)
                self.assertRegex(r.stderr, err)
                if not_err:
                    self.assertNotIn(not_err, r.stderr)
                if files is None:
                    self.assertFalse(os.path.exists(self.p("dest")))
                else:
                    self.assertEqual(self.extracted(), files)
                self.assertEqual(os.listdir(self.cwd), [])

    def test_questions_are_asked_on_a_terminal(self):
        every = ["a1.txt", "b2.txt", "c3.md", "docs/guide.txt"]
        # args, what is typed, exit, files in DEST, what the terminal shows
        # (a regex), what it must not show.
        cases = [
            (["{enc}", "{dest}"], "no\nright\n", 0, every[:2], "incorrect password", "no terminal"),
            (["{enc}", "{dest}"], "\n", 82, [], "password for a1.txt[^\n]*\n[^\n]*no password", "b2.txt:"),
        ]
        for args, typed, status, files, shown_re, unshown in cases:
            with self.subTest(" ".join(args), typed=typed):
                shutil.rmtree(self.p("dest"), True)
                args = self.expand(args)
                got, _, shown = self.unz_on_terminal(args, typed, cwd=self.cwd)
                self.assertEqual(got, status, shown)
                self.assertRegex(shown, shown_re)
                self.assertNotIn(unshown, shown)
                self.assertEqual(self.extracted(), files)

    def test_without_a_terminal_existing_files_are_kept(self):
        first = self.run_unz(["{zip}", "{dest}"])
        self.assertEqual(first.returncode, 0, first.stderr)
        with open(self.p("dest", "a1.txt"), "w") as f:
            f.write("mine\n")
        # Four files are there; it is said once, and the status says that
        # not everything was extracted.
        r = self.run_unz(["{zip}", "{dest}"], stdin="y\ny\ny\ny\n")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr, "unz: no terminal to ask on: existing files are kept (give -o or -n)\n")
        with open(self.p("dest", "a1.txt")) as f:
            self.assertEqual(f.read(), "mine\n")
        # Told what to do, it needs nobody to ask.
        for option, text in (("-n", "mine\n"), ("-o", "one\n")):
            r = self.run_unz([option, "{zip}", "{dest}"])
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(self.p("dest", "a1.txt")) as f:
                self.assertEqual(f.read(), text)

    def test_the_summary_counts_what_was_written(self):
        # The first file is written; the second is there already, and the
        # question about it cancels the run.
        archive = self.write("two.zip", build_zip([("new.bin", b"n" * 1000, {}), ("old.txt", b"o" * 5000, {})]))
        os.makedirs(self.p("dest"))
        with open(self.p("dest", "old.txt"), "w") as f:
            f.write("older")
        status, _, shown = self.unz_on_terminal([archive, "-d", self.p("dest")], "c\n", cwd=self.cwd)
        self.assertEqual(status, 80, shown)
        self.assertRegex(shown, "replace old.txt\\?(.|\n)*unz: 1 of 2 files extracted \\(1000 bytes\\)")
        with open(self.p("dest", "old.txt")) as f:
            self.assertEqual(f.read(), "older")

    def test_a_terminal_sees_one_progress_line_and_a_summary(self):
        for args, seen in ((["{zip}", "{dest}"], "100%  4/4  docs/guide.txt(.|\n)*4 of 4 files extracted"),
                           (["-q", "{zip}", "{dest}"], "^$")):
            with self.subTest(" ".join(args)):
                shutil.rmtree(self.p("dest"), True)
                args = self.expand(args)
                status, out, shown = self.unz_on_terminal(args, stdin_is_terminal=False)
                self.assertEqual(status, 0)
                self.assertEqual(out, "")
                self.assertRegex(shown, seen)
                # Redrawn in place: no progress on lines of its own.
                self.assertNotIn("\n  0%", shown)


class UnzipOptions(Base):
    """What unz does beyond the comparison with unzip (test_unz_as_unzip.py):
    old command lines, links under -j, the 2-second step of -u."""

    def test_an_old_password_after_p_is_neither_opened_nor_echoed(self):
        self.write("app.zip", build_zip([("f.txt", b"data", {})]))
        secret = "hunter2-secret"
        strace = shutil.which("strace")
        trace = self.p("trace")
        wrap = ["strace", "-f", "-o", trace, "-e", "trace=open,openat,creat"] if strace else []
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        for args in (["-p", secret, "app.zip", "out"], ["-o", "-p", secret, "app.zip"]):
            with self.subTest(" ".join(args)):
                r = subprocess.run([*wrap, UNZ, *args], cwd=self.tmp, capture_output=True, text=True, timeout=60,
                                   env=env)
                self.assertEqual(r.returncode, 10, r.stderr)
                self.assertIn("give the password with -P", r.stderr)
                self.assertNotIn(secret, r.stdout + r.stderr)
                self.assertEqual(sorted(os.listdir(self.tmp)), ["app.zip"] + (["trace"] if strace else []))
                if strace:
                    with open(trace) as f:
                        self.assertNotIn(secret, f.read())

    def test_an_old_dest_is_a_name_that_matches_nothing(self):
        self.write("app.zip", build_zip([("f.txt", b"data", {})]))
        for args, said in ((["app.zip", "out"], "DEST is given with -d now"),
                           (["-v", "app.zip", "out"], "-v lists the entries now")):
            with self.subTest(" ".join(args)):
                r = subprocess.run([UNZ, *args], cwd=self.tmp, capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 11, r.stderr)
                self.assertIn("filename not matched:  out", r.stderr)
                self.assertIn(said, r.stderr)
                self.assertEqual(sorted(os.listdir(self.tmp)), ["app.zip"])

    def test_junked_links_are_judged_where_they_land(self):
        a = self.write("links.zip", build_zip([("a/up", b"../x", {}), ("a/near", b"x", {})], mode=0o120777))
        for junk, made in ((False, {"a/up": "../x", "a/near": "x"}), (True, {"near": "x"})):
            with self.subTest(junk=junk):
                dest = self.p("dest-%s" % junk)
                r = self.unz(a, dest, *(["-j"] if junk else []))
                self.assertEqual(r.returncode, 1 if junk else 0, r.stderr)
                self.assertEqual({k: v[1] for k, v in files_under(dest).items()}, made)
                if junk:
                    self.assertIn('skipping "a/up": its link points outside', r.stderr)

    def test_junked_names_that_meet_are_asked_or_kept(self):
        a = self.write("same.zip", build_zip([("a/f.txt", b"first", {}), ("b/f.txt", b"second", {})]))
        for args, status, text in (([], 1, b"first"), (["-n"], 0, b"first"), (["-o"], 0, b"second")):
            with self.subTest(" ".join(args)):
                dest = self.p("dest" + "".join(args))
                r = self.unz(a, dest, "-j", *args)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(files_under(dest), {"f.txt": ("file", text)})

    def test_update_compares_in_the_two_second_steps_of_dos_times(self):
        # The entry holds only a DOS time, 2025-01-01 00:00:00 local.
        a = self.write("dos.zip", build_zip([("f.txt", b"entry", {})]))
        entry_time = time.mktime((2025, 1, 1, 0, 0, 0, 0, 0, -1))
        # One second before counts as the same time, as for unzip; two is older.
        for before, replaced in ((1, False), (2, True)):
            for option in ("-u", "-f"):
                with self.subTest(before=before, option=option):
                    dest = self.p("dest%d%s" % (before, option))
                    os.makedirs(dest)
                    path = os.path.join(dest, "f.txt")
                    with open(path, "wb") as f:
                        f.write(b"mine")
                    os.utime(path, (entry_time - before, entry_time - before))
                    r = self.unz(a, dest, option, "-o")
                    self.assertEqual(r.returncode, 0, r.stderr)
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), b"entry" if replaced else b"mine")

if __name__ == "__main__":
    UNZ = os.path.abspath(sys.argv.pop(1))
    # unz leaves a stop signal it was started ignoring ignored; start it
    # with the usual SIGINT even when this runs as a background job.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    unittest.main()
