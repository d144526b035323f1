"""unz against Debian's unzip: the command lines of unzip's manual that unz
takes, run by both on the same archives from the same starting folder.
Each case compares the exit status, the files made (their bytes) and,
where the formats are meant to match, stdout.

Run by CTest as: python3 test_unz_as_unzip.py PATH_TO_UNZ
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

UNZ = None
# Even seconds: a DOS time holds them exactly, so that unzip's listing
# (from the Unix time zip adds) and the library's (the DOS time) agree.
WHEN = time.mktime((2024, 5, 6, 7, 8, 10, 0, 0, -1))
OLD = time.mktime((2001, 1, 1, 0, 0, 0, 0, 0, -1))
NEW = time.mktime((2037, 1, 1, 0, 0, 0, 0, 0, -1))


def tree(root):
    """Every file and link under `root`, with its bytes or target."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                out[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                out[rel] = ("folder",)
            else:
                with open(path, "rb") as f:
                    out[rel] = ("file", f.read())
    return out


class AsUnzip(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="unzvs")
        src = os.path.join(cls.tmp, "src")
        files = {"readme.txt": b"top\n", "docs/readme.txt": b"docs\n" * 300, "docs/guide.md": b"guide\n",
                 "bin/tool.bin": bytes(range(256)) * 40, "bin/deep/readme.txt": b"deep\n"}
        for rel, data in files.items():
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        for folder, dirs, names in os.walk(src):
            for n in dirs + names:
                os.utime(os.path.join(folder, n), (WHEN, WHEN))
        cls.archives = {}
        for key, flags in (("app", ["-r"]), ("best", ["-r", "-9"]), ("stored", ["-r", "-0"]),
                           ("enc", ["-r", "-P", "pw"])):
            path = os.path.join(cls.tmp, key + ".zip")
            subprocess.run(["zip", "-q", "-X", *flags, path, "."], cwd=src, check=True)
            cls.archives[key] = path

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def run_in(self, program, args, before):
        """`program` with `args` in a fresh folder holding `before`'s files
        (relative path: (bytes, mtime)); its status, stdout and folder."""
        cwd = tempfile.mkdtemp(dir=self.tmp)
        for rel, (data, mtime) in before.items():
            path = os.path.join(cwd, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (mtime, mtime))
        args = [self.archives.get(a[1:-1], a) if a.startswith("{") else a for a in args]
        r = subprocess.run([program, *args], cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
        return r.returncode, r.stdout, tree(cwd), r.stderr

    def test_command_lines_of_the_manual(self):
        mine = {"readme.txt": (b"mine\n", OLD), "docs/guide.md": (b"newer\n", NEW)}
        # args, the folder before, whether stdout is compared.
        cases = [
            (["{app}"], {}, False),
            (["-d", "out", "{app}"], {}, False),
            (["{app}", "-d", "out"], {}, False),
            (["-q", "{best}", "docs/*"], {}, False),
            (["{app}", "-x", "bin/*", "docs/guide.md"], {}, False),
            (["-o", "{stored}", "*.txt", "-x", "docs/*"], {}, False),
            (["{app}", "nothing.txt"], {}, False),
            (["{app}", "docs/*", "-x", "missing*"], {}, False),
            (["{missing}"], {}, False),
            (["-n", "{app}"], mine, False),
            (["-o", "{app}"], mine, False),
            (["-fo", "{app}"], mine, False),
            (["-uo", "{app}"], mine, False),
            (["-f", "{app}"], mine, False),
            (["-u", "-n", "{app}"], mine, False),
            (["-jo", "{app}"], {}, False),
            (["-jn", "{app}", "-d", "flat"], {}, False),
            (["-j", "{app}", "bin/*"], {}, False),
            (["-P", "pw", "{enc}"], {}, False),
            (["-p", "{app}"], {}, True),
            (["-p", "{best}", "docs/readme.txt", "readme.txt"], {}, True),
            (["-p", "-P", "pw", "{enc}", "*.md"], {}, True),
            (["-c", "{app}"], {}, True),
            (["-c", "{stored}", "docs/*"], {}, True),
            (["-qc", "{app}", "*.txt"], {}, True),
            (["-l", "{app}"], {}, True),
            (["-lq", "{best}"], {}, True),
            (["-v", "{app}"], {}, True),
            (["-v", "{best}", "docs/*"], {}, True),
            (["-v", "{stored}"], {}, True),
            (["-vqq", "{app}"], {}, True),
            (["-Z1", "{app}"], {}, True),
            (["-Z1", "{app}", "bin/*"], {}, True),
            (["-t", "{app}"], {}, False),
            (["-tq", "{best}"], {}, False),
        ]
        for args, before, stdout in cases:
            with self.subTest(" ".join(args)):
                theirs = self.run_in("unzip", args, before)
                ours = self.run_in(UNZ, args, before)
                self.assertEqual(ours[0], theirs[0], ours[3] + b"\n--- unzip said:\n" + theirs[3])
                self.assertEqual(ours[2], theirs[2])
                if stdout:
                    self.assertEqual(ours[1].decode(errors="replace"), theirs[1].decode(errors="replace"))


if __name__ == "__main__":
    UNZ = os.path.abspath(sys.argv.pop(1))
    unittest.main()
