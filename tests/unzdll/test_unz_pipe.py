"""unz reading the archive from a pipe (ARCHIVE "-"): the same files,
listings, tests and bytes as from the file, the exit statuses of unsound,
cut and foreign streams, and questions asked on the terminal itself while
stdin carries the archive.

Run by CTest as: python3 test_unz_pipe.py PATH_TO_UNZ
"""
import fcntl
import io
import os
import pty
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import unittest
import zipfile
import zlib

UNZ = None


def files_under(root):
    out = {}
    for dirpath, _, filenames in os.walk(root):
        for name in filenames:
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = (f.read(), os.stat(path).st_mode & 0o777)
    return out


class Unseekable(io.RawIOBase):
    """A file zipfile can't seek in: it writes data descriptors."""

    def __init__(self):
        super().__init__()
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def contents():
    return [("hello.txt", b"hello world\n" * 2000), ("sub/random.bin", os.urandom(200_000)),
            ("sub/empty", b""), ("sub/deeper/text.md", b"# text\n" * 5000)]


def zipfile_bytes(seekable, method):
    target = io.BytesIO() if seekable else Unseekable()
    with zipfile.ZipFile(target, "w", method) as z:
        for name, data in contents():
            z.writestr(name, data)
    return bytes(target.getvalue() if seekable else target.data)


def renamed_local(data, old, new):
    """The first local header names `new` where the directory names `old`."""
    assert len(old) == len(new)
    at = data.index(b"PK\x03\x04")
    return data[:at + 30] + data[at + 30:].replace(old, new, 1)


class Pipe(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="unzpipe")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def p(self, *parts):
        return os.path.join(self.tmp, *parts)

    def write(self, name, data):
        with open(self.p(name), "wb") as f:
            f.write(data)
        return self.p(name)

    def unz(self, *args, stdin=None):
        return subprocess.run([UNZ, *args], capture_output=True, input=stdin, timeout=120)

    def archives(self):
        tree = self.p("tree")
        for name, data in contents():
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            with open(os.path.join(tree, name), "wb") as f:
                f.write(data)
        subprocess.run(["zip", "-qr", self.p("zip.zip"), "."], cwd=tree, check=True)
        with open(self.p("zip.zip"), "rb") as f:
            made_by_zip = f.read()
        return {
            "zip -r": made_by_zip,
            "zipfile": zipfile_bytes(True, zipfile.ZIP_DEFLATED),
            "zipfile to a pipe, deflate": zipfile_bytes(False, zipfile.ZIP_DEFLATED),
            "zipfile to a pipe, stored": zipfile_bytes(False, zipfile.ZIP_STORED),
            "zipfile to a pipe, bzip2": zipfile_bytes(False, zipfile.ZIP_BZIP2),
            "a program in front": b"\x7fELF" + os.urandom(1 << 20) + made_by_zip,
        }

    def test_a_pipe_gives_what_the_file_gives(self):
        for what, data in self.archives().items():
            with self.subTest(what):
                archive = self.write("a.zip", data)
                # options, names
                for mode, names in (([], []), (["-l"], []), (["-v"], []), (["-t"], []), (["-p"], []),
                                    (["-p"], ["sub/*"]), (["-Z1"], [])):
                    dest = lambda end: ["-d", self.p("out" + end)] if mode == [] else []
                    quiet = [] if mode == ["-Z1"] else ["-q"]
                    from_file = self.unz(*mode, *quiet, archive, *names, *dest("f"))
                    from_pipe = self.unz(*mode, *quiet, "-", *names, *dest("p"), stdin=data)
                    self.assertEqual(from_pipe.returncode, 0, from_pipe.stderr)
                    self.assertEqual(from_file.returncode, 0, from_file.stderr)
                    self.assertEqual(from_pipe.stdout, from_file.stdout, mode)
                    self.assertEqual(from_pipe.stderr, b"")
                self.assertEqual(files_under(self.p("outp")), files_under(self.p("outf")))
                self.assertEqual(len(files_under(self.p("outp"))), 4)
                shutil.rmtree(self.p("outp"))
                shutil.rmtree(self.p("outf"))
                # The spool left no name behind, beside DEST or in it.
                self.assertEqual(sorted(os.listdir(self.tmp)), ["a.zip", "tree", "zip.zip"])

    def test_exit_statuses_of_streams_that_are_no_sound_archive(self):
        sound = zipfile_bytes(True, zipfile.ZIP_DEFLATED)
        cases = [
            # what, stdin, exit, files left, what stderr says
            # What came whole stays; the entry the cut went through leaves nothing.
            ("cut in the first entry", sound[:40], 3, [], "cut short"),
            ("cut in the second entry", sound[:len(sound) // 2], 3, ["hello.txt"], "no central directory"),
            ("no archive", b"just text\n" * 100, 9, [], "is not a zip archive"),
            ("empty", b"", 9, [], "no entry begins in it"),
            ("another name in the stream", renamed_local(sound, b"hello.txt", b"evil!.txt"), 3,
             ["sub/deeper/text.md", "sub/empty", "sub/random.bin"], "disagrees with its local headers"),
        ]
        for what, data, status, files, said in cases:
            with self.subTest(what):
                dest = self.p("out-" + what)
                r = self.unz("-q", "-", "-d", dest, stdin=data)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(said, r.stderr.decode())
                self.assertEqual(sorted(files_under(dest)), files)
                self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith(".unz-")], [])

    def unz_with_terminal(self, args, stdin, typed):
        """unz with stdin a pipe carrying `stdin` and a pty as its
        controlling terminal (and stderr), `typed` typed on it."""
        master, slave = pty.openpty()

        def take_terminal():
            fcntl.ioctl(2, termios.TIOCSCTTY, 0)

        with os.fdopen(master, "r+b", buffering=0) as tty:
            proc = subprocess.Popen([UNZ, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=slave,
                                    start_new_session=True, preexec_fn=take_terminal)
            os.close(slave)
            tty.write(typed.encode())
            proc.stdin.write(stdin)
            proc.stdin.close()
            shown = b""
            try:
                while chunk := tty.read(4096):
                    shown += chunk
            except OSError:  # the other end closed
                pass
            proc.stdout.close()
            status = proc.wait(timeout=60)
        return status, shown.decode(errors="replace")

    def test_the_password_is_asked_on_the_terminal_while_stdin_is_the_archive(self):
        tree = self.p("tree")
        os.makedirs(tree)
        with open(os.path.join(tree, "secret.txt"), "w") as f:
            f.write("secret\n" * 100)
        subprocess.run(["zip", "-q", "-P", "right", self.p("enc.zip"), "secret.txt"], cwd=tree, check=True)
        with open(self.p("enc.zip"), "rb") as f:
            data = f.read()
        status, shown = self.unz_with_terminal(["-", "-d", self.p("out")], data, "right\n")
        self.assertEqual(status, 0, shown)
        self.assertIn("password", shown)
        with open(self.p("out", "secret.txt")) as f:
            self.assertEqual(f.read(), "secret\n" * 100)
        # No terminal at all: as without one for a file, nothing is asked.
        r = subprocess.run([UNZ, "-", "-d", self.p("out2")], input=data, capture_output=True, timeout=60,
                           start_new_session=True)
        self.assertEqual(r.returncode, 82, r.stderr)
        self.assertIn(b"no terminal to ask on", r.stderr)


if __name__ == "__main__":
    UNZ = os.path.abspath(sys.argv.pop(1))
    signal.signal(signal.SIGINT, signal.default_int_handler)
    unittest.main()
