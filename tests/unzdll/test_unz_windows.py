"""unz.exe under Wine on the archives of make_7zip_set.py: every method
extracted byte-identical, a damaged entry of each method refused with exit
status 1 while the other files come out whole, and the 300 MiB deflate
entry.

    python3 test_unz_windows.py BIN_DIR SET_DIR

SET_DIR lies inside the Wine prefix's drive C ($WINEPREFIX/drive_c/...);
Wine's loader is $WINE.
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = SET = WINE = PREFIX = None


def windows_path(path):
    """The C: path of a file inside the prefix's drive C."""
    rel = os.path.relpath(path, os.path.join(PREFIX, "drive_c"))
    assert not rel.startswith(".."), path
    return "C:\\" + rel.replace("/", "\\")


def files_under(root):
    return {os.path.relpath(os.path.join(d, n), root).replace(os.sep, "/")
            for d, _, names in os.walk(root) for n in names}


def same_trees(a, b):
    """Names of the files that differ in their bytes or are missing on
    either side."""
    left, right = files_under(a), files_under(b)
    differ = sorted(left ^ right)
    differ += sorted(n for n in left & right
                     if not filecmp.cmp(os.path.join(a, n), os.path.join(b, n), shallow=False))
    return differ


class UnzExe(unittest.TestCase):
    def setUp(self):
        self.out = tempfile.mkdtemp(dir=SET, prefix="out-")
        self.addCleanup(shutil.rmtree, self.out, True)
        with open(os.path.join(SET, "password.txt")) as f:
            self.password = f.read()

    def unz(self, archive, dest, *options):
        with tempfile.TemporaryFile() as log:
            done = subprocess.run([WINE, os.path.join(BIN, "unz.exe"), "-q", "-P", self.password, *options,
                                   windows_path(archive), "-d", windows_path(dest)],
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, timeout=600)
            log.seek(0)
            return done.returncode, log.read().decode("utf-8", "replace")

    def test_every_method_byte_identical(self):
        for name in sorted(os.listdir(os.path.join(SET, "archives"))):
            with self.subTest(name):
                dest = os.path.join(self.out, name)
                status, said = self.unz(os.path.join(SET, "archives", name), dest)
                self.assertEqual(status, 0, said)
                self.assertEqual(same_trees(os.path.join(SET, "src"), dest), [])

    def test_a_damaged_entry_of_every_method_is_refused(self):
        for name in sorted(os.listdir(os.path.join(SET, "damaged"))):
            with self.subTest(name):
                dest = os.path.join(self.out, name)
                status, said = self.unz(os.path.join(SET, "damaged", name), dest, "-o")
                self.assertEqual(status, 1, said)
                self.assertIn("random.bin", said)
                self.assertEqual(same_trees(os.path.join(SET, "src"), dest), ["random.bin"])

    def test_p_writes_the_bytes_unchanged(self):
        # stdout in binary mode: no "\n" of random.bin becomes "\r\n".
        with open(os.path.join(SET, "src", "random.bin"), "rb") as f:
            expected = f.read()
        for name in sorted(os.listdir(os.path.join(SET, "archives"))):
            with self.subTest(name):
                done = subprocess.run([WINE, os.path.join(BIN, "unz.exe"), "-p", "-P", self.password,
                                       windows_path(os.path.join(SET, "archives", name)), "random.bin"],
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, expected)

    def test_an_archive_from_a_pipe(self):
        # Standard input in binary mode: the archive's bytes arrive as they
        # are, with every method's checks.
        for name in sorted(os.listdir(os.path.join(SET, "archives"))):
            with self.subTest(name):
                dest = os.path.join(self.out, "piped-" + name)
                with open(os.path.join(SET, "archives", name), "rb") as archive:
                    done = subprocess.run([WINE, os.path.join(BIN, "unz.exe"), "-q", "-P", self.password, "-",
                                           "-d", windows_path(dest)],
                                          stdin=archive, capture_output=True, timeout=600)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(same_trees(os.path.join(SET, "src"), dest), [])

    def test_a_pipe_through_cmd_as_the_readme_writes_it(self):
        name = sorted(os.listdir(os.path.join(SET, "archives")))[0]
        dest = os.path.join(self.out, "redirected")
        unz_exe = "Z:" + os.path.join(BIN, "unz.exe").replace("/", "\\")
        # No quotes: Wine hands cmd an argument's quotes escaped.  The
        # paths hold no spaces.
        line = "%s -q -P %s - -d %s < %s" % (unz_exe, self.password, windows_path(dest),
                                             windows_path(os.path.join(SET, "archives", name)))
        done = subprocess.run([WINE, "cmd", "/c", line], stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(same_trees(os.path.join(SET, "src"), dest), [])

    def test_a_300_mib_deflate_entry(self):
        big = os.path.join(SET, "big")
        if not os.path.exists(os.path.join(big, "big.zip")):
            self.skipTest("the set was made without --big")
        dest = os.path.join(self.out, "big")
        status, said = self.unz(os.path.join(big, "big.zip"), dest)
        self.assertEqual(status, 0, said)
        self.assertTrue(filecmp.cmp(os.path.join(big, "big.bin"), os.path.join(dest, "big.bin"), shallow=False))


if __name__ == "__main__":
    BIN = os.path.abspath(sys.argv.pop(1))
    SET = os.path.abspath(sys.argv.pop(1))
    WINE = os.environ["WINE"]
    PREFIX = os.path.abspath(os.environ["WINEPREFIX"])
    unittest.main()
