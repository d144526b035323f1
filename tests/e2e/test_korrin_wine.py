"""korrin.exe end to end under Wine: the Windows build in real windows in a
virtual display, with Wine in a Thai locale (code page 874, the launcher's
ANSI code page where it ships), real archives and the real unzip library.
Boxes are found by their title and answered with the keyboard through
xdotool.  A screenshot of the window mid-run goes to the output folder.

Run from scripts/cross-win32.sh inside a virtual display as:
    python3 test_korrin_wine.py BIN_DIR OUTPUT_DIR
BIN_DIR holds korrin.exe, UnzDll.dll and start_recorder.exe; the Wine
prefix is $WINEPREFIX, or BIN_DIR/../wineprefix.  Wine's loader and server
are $WINE and $WINESERVER (scripts/cross-win32.sh sets them: the 32-bit
loader for the 32-bit build), else wine64 and wineserver from PATH, else
Debian's in /usr/lib/wine.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

BIN = None
OUTPUT = None
PREFIX = None
WINE = None
WINESERVER = None
THAI = "\u0e17\u0e14\u0e2a\u0e2d\u0e1a.txt"  # ทดสอบ.txt
THAI_BIG = "\u0e20\u0e32\u0e1e.bin"  # ภาพ.bin
X11_KEY = r"HKCU\Software\Wine\X11 Driver"
MAIN_TITLE = "^Velmora extract tool"
BOX_TITLES = "^(Error|Warning|Information|Launcher helper)$"


def wine_tool(name, variable):
    """Wine's NAME: $VARIABLE when set, else NAME from PATH, else Debian's
    (its wine64 package keeps the programs in /usr/lib/wine)."""
    found = os.environ.get(variable) or shutil.which(name) or os.path.join("/usr/lib/wine", name)
    if not os.access(found, os.X_OK):
        sys.exit("test_korrin_wine: %s not found; set %s" % (name, variable))
    return found


def wine_env():
    return dict(os.environ, WINEPREFIX=PREFIX, LC_ALL="th_TH.UTF-8", LANG="th_TH.UTF-8",
                WINEDLLOVERRIDES="mscoree,mshtml=", WINEDEBUG="-all,err+module")


def wine(*args, check=True):
    """Runs a Wine program to its end; its output through a file, not a
    pipe: the Wine server it starts holds a pipe open for seconds after."""
    with tempfile.TemporaryFile() as out:
        done = subprocess.run([WINE, *args], env=wine_env(), stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT, check=check, timeout=120)
        out.seek(0)
        done.stdout = out.read().decode("utf-8", "replace")
    return done


def stop_wine_server():
    """Ends every Wine process of the prefix and waits for the server to
    save the registry and go: one started before that reads the old one."""
    for flag in ("-k", "-w"):
        subprocess.run([WINESERVER, flag], env=wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)


def xdotool(*args):
    """xdotool's output, split; nothing when it fails or hangs."""
    try:
        return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30).stdout.split()
    except subprocess.TimeoutExpired:
        return []


# Wine's X11 driver settings for the run, put back as they were afterwards:
# the prefix is shared with the other Windows tests.
#  - UseTakeFocus: without it Wine answers WM_TAKE_FOCUS on its own terms,
#    and a key xdotool sends a box can go astray (the answerer retries);
#  - Decorated: there is no window manager to draw a title bar; Wine draws
#    its own, as Windows does, for the screenshot.
X11_SETTINGS = {"UseTakeFocus": "N", "Decorated": "N"}
x11_before = {}


def setUpModule():
    if not os.environ.get("DISPLAY"):
        raise unittest.SkipTest("needs an X display (run inside xvfb-run)")
    # A fresh server: the desktop process takes the locale of the process
    # that starts the server.
    stop_wine_server()
    # Wine takes the code page from the Unix locale; without th_TH.UTF-8
    # generated it falls back to 1252 and the run would prove nothing.
    acp = wine("reg", "query", r"HKLM\System\CurrentControlSet\Control\Nls\CodePage", "/v", "ACP").stdout
    if ["ACP", "REG_SZ", "874"] not in [line.split() for line in acp.splitlines()]:
        raise AssertionError("Wine's ANSI code page is not 874 (is th_TH.UTF-8 generated?):" + acp)
    for name, value in X11_SETTINGS.items():
        query = wine("reg", "query", X11_KEY, "/v", name, check=False)
        x11_before[name] = None
        for line in query.stdout.splitlines() if query.returncode == 0 else []:
            parts = line.split(None, 2)
            if parts[:2] == [name, "REG_SZ"]:
                x11_before[name] = parts[2].strip() if len(parts) > 2 else ""
        wine("reg", "add", X11_KEY, "/v", name, "/d", value, "/f")


def tearDownModule():
    for name, value in x11_before.items():
        if value is None:
            wine("reg", "delete", X11_KEY, "/v", name, "/f", check=False)
        else:
            wine("reg", "add", X11_KEY, "/v", name, "/d", value, "/f", check=False)
    stop_wine_server()


class BoxAnswerer(threading.Thread):
    """Presses Return on every message box that shows up, like a user, and
    keeps the titles it saw."""

    def __init__(self):
        super().__init__(daemon=True)
        self.stop = threading.Event()
        self.titles = []
        self.answered = set()

    def run(self):
        while not self.stop.is_set():
            for wid in xdotool("search", "--onlyvisible", "--name", BOX_TITLES):
                if wid in self.answered:
                    continue
                title = " ".join(xdotool("getwindowname", wid))
                time.sleep(0.3)  # let it draw and take input
                xdotool("windowfocus", "--sync", wid, "key", "--clearmodifiers", "Return")
                # Still there after a moment: the key did not reach it; try again.
                time.sleep(0.5)
                if wid in xdotool("search", "--onlyvisible", "--name", BOX_TITLES):
                    continue
                self.answered.add(wid)
                self.titles.append(title)
            time.sleep(0.1)


def size_if_there(path):
    """A file's size, 0 once it is gone: a part file is named (so gone)
    between the folder's listing and a look at it when it is done."""
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


class KorrinUnderWine(unittest.TestCase):
    def setUp(self):
        # C:\korrin-e2e inside the prefix: paths korrin.exe gets are ASCII, so
        # the code page 874 command line carries them as they are; the Thai
        # is in the archive.
        self.root = os.path.join(PREFIX, "drive_c", "korrin-e2e")
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        self.addCleanup(shutil.rmtree, self.root, True)
        self.wine_log = os.path.join(OUTPUT, "wine-%s.log" % self._testMethodName)

    def unix(self, windows_path):
        assert windows_path.startswith("C:\\korrin-e2e")
        rest = windows_path[len("C:\\korrin-e2e"):].strip("\\")
        return os.path.join(self.root, *[p for p in rest.split("\\") if p])

    def make_archive(self, name):
        """The archive and what each of its files holds."""
        with open(os.path.join(BIN, "start_recorder.exe"), "rb") as f:
            recorder = f.read()
        contents = {
            THAI: "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35 hello\r\n".encode("utf-8"),  # สวัสดี
            "data/deep/blob.bin": os.urandom(300_000),
            "start_recorder.exe": recorder,
        }
        # Some hundreds of small files, then megabytes that don't compress
        # under a Thai name: the window stays up a moment, showing the name.
        for i in range(300):
            contents["data/many/part-%03d.bin" % i] = os.urandom(2_000 + i * 7)
        contents[THAI_BIG] = os.urandom(24 << 20)
        path = os.path.join(self.root, name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for n, data in contents.items():
                z.writestr(n, data, zipfile.ZIP_STORED if n == THAI_BIG else zipfile.ZIP_DEFLATED)
        return path, contents

    def start(self, *args):
        log = open(self.wine_log, "w")
        self.addCleanup(log.close)
        proc = subprocess.Popen([WINE, os.path.join(BIN, "korrin.exe"), *args], env=wine_env(),
                                cwd=self.root, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc

    def finish(self, proc, answerer):
        try:
            return proc.wait(timeout=120)
        finally:
            answerer.stop.set()
            answerer.join()

    def wine_output(self):
        with open(self.wine_log, errors="replace") as f:
            return f.read()

    def started_in(self, out):
        """The folder start_recorder.exe says it was started in: it runs on
        its own after korrin.exe has gone, so it is waited for."""
        record = os.path.join(out, "started-in.txt")
        for _ in range(600):
            if os.path.exists(record):
                break
            time.sleep(0.1)
        self.assertTrue(os.path.exists(record), "start_recorder.exe did not run")
        with open(record, encoding="utf-8") as f:
            return f.read()

    def screenshot_mid_run(self, proc, dest):
        """Once the big file is being written (its label shown), holds the
        process still for the picture: the window keeps what it painted."""
        part = None
        while proc.poll() is None and part is None:
            if os.path.isdir(dest):
                for n in os.listdir(dest):
                    full = os.path.join(dest, n)
                    if n.startswith(".unz-") and size_if_there(full) > (4 << 20):
                        part = full
            time.sleep(0.01)
        if part is None:
            return None
        shot = os.path.join(OUTPUT, "korrin-wine.png")
        proc.send_signal(signal.SIGSTOP)
        try:
            windows = xdotool("search", "--onlyvisible", "--name", MAIN_TITLE)
            geometry = None
            if windows:
                out = xdotool("getwindowgeometry", "--shell", windows[0])
                g = dict(line.split("=", 1) for line in out if "=" in line)
                # A margin round the window, inside the screen.
                x, y = max(int(g["X"]) - 8, 0), max(int(g["Y"]) - 8, 0)
                geometry = "%dx%d+%d+%d" % (int(g["WIDTH"]) + 16, int(g["HEIGHT"]) + 16, x, y)
            cmd = ["import", "-window", "root"]
            if geometry:
                cmd += ["-crop", geometry, "+repage"]
            subprocess.run(cmd + [shot], check=True, capture_output=True)
        finally:
            proc.send_signal(signal.SIGCONT)
        return shot

    def test_extracts_opens_the_program_in_the_folder_and_deletes_the_archive(self):
        archive, contents = self.make_archive("pack.zip")
        dest = "C:\\korrin-e2e\\out app"
        answerer = BoxAnswerer()
        answerer.start()
        proc = self.start("-x", dest, "C:\\korrin-e2e\\pack.zip", "start_recorder.exe")
        shot = self.screenshot_mid_run(proc, self.unix(dest))
        status = self.finish(proc, answerer)
        self.assertEqual(status, 0, self.wine_output())
        self.assertEqual(answerer.titles, [])

        out = self.unix(dest)
        for name, data in contents.items():
            with open(os.path.join(out, *name.split("/")), "rb") as f:
                self.assertTrue(f.read() == data, name)
        self.assertFalse(os.path.exists(archive))

        self.assertEqual(self.started_in(out), dest)

        # Nothing beyond the archive's files and the program's record.
        found = set()
        for dirpath, _, files in os.walk(out):
            for n in files:
                found.add(os.path.relpath(os.path.join(dirpath, n), out).replace(os.sep, "/"))
        self.assertEqual(found, set(contents) | {"started-in.txt"})

        self.assertIsNotNone(shot, "korrin.exe ended before the big file was being written")
        self.assertGreater(os.path.getsize(shot), 0)

    def test_installer_command_line_with_a_folder_ending_in_a_backslash(self):
        """CreateProcess with the line as installers write it: a quoted
        folder that ends in a backslash, which is no escape."""
        with open(os.path.join(BIN, "start_recorder.exe"), "rb") as f:
            recorder = f.read()
        archive = os.path.join(self.root, "p.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("start_recorder.exe", recorder)
            z.writestr(THAI, b"hello")
        line = ('"%s" -x "C:\\korrin-e2e\\My App\\" C:\\korrin-e2e\\p.zip start_recorder.exe'
                % ("Z:" + os.path.join(BIN, "korrin.exe").replace("/", "\\")))
        line_file = os.path.join(self.root, "line.txt")
        with open(line_file, "w") as f:
            f.write(line)
        answerer = BoxAnswerer()
        answerer.start()
        log = open(self.wine_log, "w")
        self.addCleanup(log.close)
        proc = subprocess.Popen([WINE, os.path.join(BIN, "run_command_line.exe"), "C:\\korrin-e2e\\line.txt"],
                                env=wine_env(), cwd=self.root, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        status = self.finish(proc, answerer)
        self.assertEqual(status, 0, self.wine_output())
        self.assertEqual(answerer.titles, [])
        out = os.path.join(self.root, "My App")
        with open(os.path.join(out, THAI), "rb") as f:
            self.assertEqual(f.read(), b"hello")
        self.assertFalse(os.path.exists(archive))
        self.assertEqual(self.started_in(out).rstrip("\\"), "C:\\korrin-e2e\\My App")

    def test_missing_archive_says_so_and_creates_nothing(self):
        dest = "C:\\korrin-e2e\\never"
        answerer = BoxAnswerer()
        answerer.start()
        proc = self.start("-x", dest, "C:\\korrin-e2e\\missing.zip", "start_recorder.exe")
        status = self.finish(proc, answerer)
        self.assertEqual(answerer.titles, ["Error"], self.wine_output())
        self.assertEqual(status, 1, self.wine_output())  # README: the archive does not exist
        self.assertEqual(os.listdir(self.root), [])


if __name__ == "__main__":
    BIN = os.path.abspath(sys.argv.pop(1))
    OUTPUT = os.path.abspath(sys.argv.pop(1))
    PREFIX = os.path.abspath(os.environ.get("WINEPREFIX") or os.path.join(BIN, "..", "wineprefix"))
    WINE = wine_tool("wine64", "WINE")
    WINESERVER = wine_tool("wineserver", "WINESERVER")
    os.makedirs(OUTPUT, exist_ok=True)
    unittest.main()
