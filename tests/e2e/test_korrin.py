"""korrin end to end: the real program in real windows under Xvfb, with real
archives.  Message boxes are answered with the keyboard through xdotool;
what the windows showed is recorded by gtk_shown_record, a library
preloaded in front of GTK (the program itself is the shipped one).  A
screenshot of a run goes to the test output folder.

Run by CTest as: xvfb-run -a python3 test_korrin.py PATH_TO_KORRIN PRELOAD OUTPUT_DIR
(PRELOAD: the recording library, after any sanitizer run time that must load first)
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

KORRIN = None
PRELOAD = None
OUTPUT = None
THAI = "\u0e17\u0e14\u0e2a\u0e2d\u0e1a.txt"  # ทดสอบ.txt
BOX_TITLES = "^(Error|Warning|Information|Launcher helper)$"


class BoxAnswerer(threading.Thread):
    """Presses Return on every message box that shows up, like a user."""

    def __init__(self):
        super().__init__(daemon=True)
        self.stop = threading.Event()
        self.pressed = 0

    def run(self):
        while not self.stop.is_set():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", BOX_TITLES],
                                   capture_output=True, text=True).stdout.split()
            for wid in found:
                time.sleep(0.2)  # let it draw
                subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "--clearmodifiers", "Return"],
                               capture_output=True)
                self.pressed += 1
            time.sleep(0.2)


def read_record(path):
    lines = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                kind, a, b = (line.rstrip("\n").split("\t") + ["", ""])[:3]
                lines.append((kind, a.replace("\\n", "\n").replace("\\r", "\r"),
                              b.replace("\\n", "\n").replace("\\r", "\r")))
    return lines


class Korrin(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="korrin-e2e")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.app = os.path.join(self.tmp, "app")
        os.makedirs(os.path.join(self.app, "data", "deep"))
        with open(os.path.join(self.app, "run.sh"), "w") as f:
            f.write("#!/bin/sh\npwd > marker.txt\necho started >> marker.txt\n")
        os.chmod(os.path.join(self.app, "run.sh"), 0o755)
        with open(os.path.join(self.app, "data", "deep", "blob.bin"), "wb") as f:
            f.write(os.urandom(2_000_000))
        with open(os.path.join(self.app, THAI), "w") as f:
            f.write("thai\n")
        with open(os.path.join(self.app, "readme.txt"), "w") as f:
            f.write("the sample application\n" * 100)

    def p(self, *parts):
        return os.path.join(self.tmp, *parts)

    def zip_with_debian_zip(self, name="pack.zip"):
        path = self.p(name)
        subprocess.run(["zip", "-q", "-r", path, "."], cwd=self.app, check=True)
        return path

    def zip_with_python(self, name="pack.zip"):
        path = self.p(name)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for dirpath, _, files in os.walk(self.app):
                for n in files:
                    full = os.path.join(dirpath, n)
                    z.write(full, os.path.relpath(full, self.app))
        return path

    def run_korrin(self, *args, screenshot=None, cwd=None, during=None, answer=True):
        record = self.p("record.txt")
        if os.path.exists(record):
            os.remove(record)  # this run's record only
        env = dict(os.environ, LD_PRELOAD=PRELOAD, GTK_SHOWN_RECORD=record)
        answerer = BoxAnswerer()
        if answer:
            answerer.start()
        proc = subprocess.Popen([KORRIN, *args], env=env, cwd=cwd or self.tmp)
        if during:
            during(proc)
        if screenshot:
            # The window shows for a second before the run starts.
            time.sleep(0.6)
            subprocess.run(["import", "-window", "root", os.path.join(OUTPUT, screenshot)],
                           capture_output=True)
        try:
            status = proc.wait(timeout=60)
        finally:
            answerer.stop.set()
            if answer:
                answerer.join()
            if proc.poll() is None:
                proc.kill()
        return status, read_record(record)

    def boxes(self, record):
        return [(a, b) for kind, a, b in record if kind == "box"]

    def check_extracted(self, dest):
        for dirpath, _, files in os.walk(self.app):
            for n in files:
                src = os.path.join(dirpath, n)
                got = os.path.join(dest, os.path.relpath(src, self.app))
                with open(src, "rb") as a, open(got, "rb") as b:
                    self.assertEqual(a.read(), b.read(), got)

    def wait_for(self, path):
        """The marker the started program writes, once it is complete."""
        for _ in range(100):
            if os.path.exists(path):
                with open(path) as f:
                    text = f.read()
                if text.count("\n") >= 2:
                    return text
            time.sleep(0.05)
        return ""

    def test_happy_path_with_both_producers(self):
        for producer in (self.zip_with_debian_zip, self.zip_with_python):
            with self.subTest(producer.__name__):
                archive = producer()
                dest = self.p("out-" + producer.__name__)
                shot = "korrin-run-%s.png" % producer.__name__
                status, record = self.run_korrin("-x", dest, archive, "run.sh", screenshot=shot)
                self.assertEqual(status, 0, record)
                self.check_extracted(dest)
                marker = self.wait_for(os.path.join(dest, "marker.txt"))
                self.assertEqual(marker, dest + "\nstarted\n")  # started in the extraction folder
                self.assertFalse(os.path.exists(archive))
                labels = [a for kind, a, _ in record if kind == "label"]
                self.assertIn(THAI, labels)
                self.assertTrue(any(k == "show" and a.startswith("Velmora extract tool... ") for k, a, _ in record))
                self.assertEqual(self.boxes(record), [])
                # The bar only moves on, and is full when the last file is.
                progress = [float(a) for kind, a, _ in record if kind == "progress"]
                self.assertEqual(progress, sorted(progress), record)
                self.assertEqual(progress[-1:], [1.0], record)
                self.assertTrue(os.path.getsize(os.path.join(OUTPUT, shot)) > 0)

    def test_missing_archive(self):
        dest = self.p("never")
        missing = self.p("missing.zip")
        status, record = self.run_korrin("-x", dest, missing, "run.sh")
        self.assertEqual(status, 1)
        self.assertEqual(self.boxes(record), [("Error", 'Invalid source file >> "%s"' % missing)])
        self.assertFalse(os.path.exists(dest))

    def test_debug_mode_with_single_quotes(self):
        archive = self.zip_with_debian_zip()
        dest = self.p("dbg")
        status, record = self.run_korrin("'-debug'", dest, archive, "run.sh")
        self.assertEqual(status, 0, record)
        boxes = self.boxes(record)
        self.assertEqual(len(boxes), 3, boxes)
        self.assertEqual(boxes[0], ("Launcher helper", "\r".join([KORRIN, "'-debug'", dest, archive, "run.sh"]) + "\r"))
        self.assertEqual(boxes[1], ("Information", "Extracting  debug mode\rSource: %s\rDestination: %s\rExecute: run.sh"
                                    % (archive, dest)))
        self.assertEqual(boxes[2], ("Launcher helper", "Extract File: >> %s\rTo: >> %s" % (archive, dest)))
        self.check_extracted(dest)

    def test_invalid_archive_is_shown_and_kept(self):
        archive = self.p("notazip.zip")
        with open(archive, "w") as f:
            f.write("this is only text\n")
        status, record = self.run_korrin("-x", self.p("inv"), archive, "run.sh")
        self.assertEqual(status, 2)
        boxes = self.boxes(record)
        self.assertEqual(len(boxes), 1, boxes)
        self.assertEqual(boxes[0], ("Launcher helper", '"%s"\nis not a valid Zip file.' % archive))
        self.assertTrue(os.path.exists(archive))

    def test_a_fifo_is_refused_without_waiting(self):
        # Nobody writes to it: opening it to read would wait for good.
        fifo = self.p("pipe.zip")
        os.mkfifo(fifo)
        dest = self.p("fifo-out")
        status, record = self.run_korrin("-x", dest, fifo, "run.sh")
        self.assertEqual(status, 2, record)
        self.assertEqual(self.boxes(record), [("Launcher helper", '"%s" is not a file.' % fifo)])
        self.assertFalse(os.path.exists(dest))

    def test_folder_as_program(self):
        archive = self.zip_with_python()
        dest = self.p("fold")
        status, record = self.run_korrin("-x", dest, archive, self.tmp)
        self.assertEqual(status, 4)
        self.assertEqual(self.boxes(record), [("Warning", 'No Execute file .... "%s"' % self.tmp)])
        self.assertFalse(os.path.exists(archive))
        self.check_extracted(dest)

    def test_long_name_keeps_the_window_on_screen(self):
        # The long name is written last, so that the label still shows it
        # while the box about the missing program waits.
        long_name = "start-" + "d" * 120 + "/" + "f" * 150 + "-end.txt"
        archive = self.p("long.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("run.sh", "#!/bin/sh\n")
            z.writestr(long_name, "long\n")
        sizes = {}

        def measure_then_answer(proc):
            while proc.poll() is None and not sizes:
                box = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", BOX_TITLES],
                                     capture_output=True, text=True).stdout.split()
                main = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Velmora extract tool"],
                                      capture_output=True, text=True).stdout.split()
                if box and main:
                    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", main[0]],
                                              capture_output=True, text=True).stdout
                    sizes.update(line.split("=") for line in geometry.split())
                    sizes["screen"] = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                                                     text=True).stdout.split()[0]
                    subprocess.run(["xdotool", "windowfocus", "--sync", box[0], "key", "--clearmodifiers",
                                    "Return"], capture_output=True)
                time.sleep(0.1)

        status, record = self.run_korrin("-x", self.p("long"), archive, "missing.sh", during=measure_then_answer,
                                         answer=False)
        self.assertEqual(status, 4, record)
        self.assertIn("WIDTH", sizes, record)
        self.assertLessEqual(int(sizes["X"]) + int(sizes["WIDTH"]), int(sizes["screen"]), sizes)
        shown = [a for kind, a, _ in record if kind == "label" and "..." in a]
        self.assertTrue(shown, record)
        self.assertTrue(shown[-1].startswith("start-d") and shown[-1].endswith("-end.txt"), shown)

    def test_relative_paths_from_another_start_folder(self):
        archive = self.zip_with_python()
        start = self.p("start")
        os.mkdir(start)
        status, record = self.run_korrin("-x", "out", os.path.relpath(archive, start), "run.sh", cwd=start)
        self.assertEqual(status, 0, record)
        dest = os.path.join(start, "out")
        self.check_extracted(dest)
        self.assertEqual(self.wait_for(os.path.join(dest, "marker.txt")), dest + "\nstarted\n")
        self.assertFalse(os.path.exists(archive))
        self.assertEqual(os.listdir(start), ["out"])  # nothing stray

    def test_too_small_disk_keeps_the_archive(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        archive = self.zip_with_debian_zip()
        dest = self.p("small-disk")
        os.mkdir(dest)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", dest], check=True)
        self.addCleanup(subprocess.run, ["umount", dest])
        status, record = self.run_korrin("-x", dest, archive, "run.sh")
        self.assertEqual(status, 6, record)
        boxes = self.boxes(record)
        self.assertEqual(len(boxes), 1, boxes)
        self.assertEqual(boxes[0][0], "Launcher helper")
        self.assertIn("not enough space", boxes[0][1])
        self.assertTrue(os.path.exists(archive))
        self.assertFalse(os.path.exists(os.path.join(dest, "marker.txt")))

    def test_signal_mid_file_cancels_cleanly(self):
        # A gigabyte of zeros takes a while to write; the signal comes while
        # its temporary file is there.
        with open(os.path.join(self.app, "data", "deep", "blob.bin"), "wb") as f:
            f.truncate(1 << 30)
        archive = self.zip_with_debian_zip()
        dest = self.p("sig")
        os.makedirs(os.path.join(dest, "data", "deep"))
        with open(os.path.join(dest, "data", "deep", "blob.bin"), "w") as f:
            f.write("older")
        folder = os.path.join(dest, "data", "deep")

        def interrupt(proc):
            for _ in range(600):
                if any(n.startswith(".unz-") for n in os.listdir(folder)) or proc.poll() is not None:
                    break
                time.sleep(0.01)
            proc.send_signal(signal.SIGTERM)

        status, record = self.run_korrin("-x", dest, archive, "run.sh", during=interrupt)
        self.assertEqual(status, 80, record)
        self.assertEqual(self.boxes(record), [])
        self.assertTrue(os.path.exists(archive))
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".unz-")], [])
        with open(os.path.join(folder, "blob.bin")) as f:
            self.assertEqual(f.read(), "older")


if __name__ == "__main__":
    KORRIN = os.path.abspath(sys.argv.pop(1))
    PRELOAD = sys.argv.pop(1)
    OUTPUT = os.path.abspath(sys.argv.pop(1))
    os.makedirs(OUTPUT, exist_ok=True)
    unittest.main()
