#!/usr/bin/env python3
"""unz against unzip, bsdtar, 7-Zip and Python's zipfile, side by side, on nine shapes of archive.

Shapes (bench/unzip_shapes.py builds them, once, into build/bench-archives):
  mixed      ~100 MB in ~3,000 entries: text, binary-ish, incompressible; deflate
  small      20,000 text files of 1 to 8 KB; deflate
  text       one text entry of 1 GiB; deflate (the one large deflate entry)
  stored     one stored entry of 500 MiB
  bzip2      ten entries, ~100 MB, bzip2 (made by 7-Zip when installed)
  lzma       ten entries, ~100 MB, LZMA (method 14; likewise)
  bzip2-one  one text entry of 140 MiB, bzip2 (7-Zip's -mm=BZip2 when installed)
  xz-one     one text entry of 140 MiB, xz (method 95) in independent blocks of
             8 MiB (xz -T2 --block-size)
  tiny       three text files under 1 KB; deflate

On the one-large-entry shapes (text, bzip2-one, xz-one) unz runs a second
time in each turn with --no-split (each entry's stream decoded on one
core): its column is that time / unz's (above 1.00: splitting the stream
gains).  Its output is checked as unz's is.

tiny is timed otherwise: unz against unzip alone, paired run by run (the
two one right after the other, which goes first alternating), the median
of each one's times and of the per-pair ratio unz / unzip (below 1.00:
unz is faster); then `unz --version` against `unzip -v` the same way: a
program's start and its library's load.  Both outputs are compared with
the archive's bytes.  In the table its row shows unzip's time / unz's.

Every tool extracts every shape into a fresh empty folder in memory
(/dev/shm), the folder removed between runs outside the timing; the tools
take turns, run after run, so that the machine's load falls on all of
them alike.  Each cell is a peer's median wall time divided by unz's
(above 1.00: unz is faster).  The load average is shown before and after
each shape.  Once per shape unz's output is compared byte for byte with
zipfile's (with the archive's CRCs when zipfile can't read it), and every
peer's with the archive's file count and size: a wrong result shows as
"wrong", never as a ratio, and makes the exit status 1.  A peer that
isn't installed is "not installed"; one that can't read a shape "fails".

Beside the peers stands the machine's floor for each shape, measured by
unzip_floor (built beside unz, from bench/unzip_floor/) in its own turn:
  D  one core decoding every entry into memory already touched: libdeflate
     for deflate, a copy for stored entries, libbz2 and liblzma for bzip2,
     LZMA and xz (an xz stream's blocks one after another, as unz
     --no-split decodes them);
  W  plain open/write/close of the decoded files into a fresh folder,
     folders made as met;
  floor = (D + W) / 2, as two cores can at best share that work;
  K  the same files written the least way that keeps unz's promises (each
     made with no name, written, given its time, then linked to its name),
     into a folder beside;
  kept floor = (D + K) / 2.
D, W and K are each the best of the runs, and "unz / floor" is unz's best
run divided by the floor (1.00 would be unz at the floor), "unz / kept"
by the kept floor.  The floor's output is checked as unz's is, and a
wrong one makes the exit status 1.

  /usr/bin/python3 bench/unzip_compare.py [--quick] [--shapes mixed,lzma] [--runs N]
      [--unz PATH] [--floor PATH] [--cache DIR] [--tmp DIR] [--no-libdeflate] [--aes]
      [--windows UNZ_EXE] [--pairs N]

--quick: the same shapes at 1/50 of their size, one run (for CI).
--no-libdeflate: a column for unz on the library built without libdeflate's
  whole-entry decoder (zlib-inflate/UnzDll.so in the build folder: zlib's
  streaming decoder for every deflate entry).
--aes: a last line, unz on AES-256 + deflate against plain deflate.
--windows UNZ_EXE: a last line, unz.exe of the 64-bit Windows build
  (build/win64/bin/unz.exe) under 64-bit Wine against unz, on the mixed
  shape, in the same run.
--floor: the unzip_floor program (default: beside unz).
--pairs: the tiny shape's pairs of runs (60, with --quick 6).
The unz build and unzip_floor are copied at the start, so a rebuild during
the run can't mix two builds in one table.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unzip_shapes  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUICK_SCALE = 1 / 50
AES_PASSWORD = "bench"
ZIPFILE_EXTRACT = "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1]) as z:\n    z.extractall(sys.argv[2])"
FLOOR = "floor"
NO_SPLIT = "unz --no-split"
# unzip_floor's exit status for an entry none of its decoders reads: no floor, not a fault.
FLOOR_UNDEFINED = 2
OURS = ("unz", NO_SPLIT, FLOOR)  # whose output is checked byte for byte
NOT_COLUMNS = ("unz", FLOOR)  # the table shows them in columns of their own
TINY_PAIRS, TINY_PAIRS_QUICK = 60, 6
NO_FLOOR = "no floor: "


class Tool:
    """one_large_only: run on the shapes of one large entry alone."""

    def __init__(self, name, argv, program=None, env=None, one_large_only=False):
        self.name, self.argv, self.env, self.one_large_only = name, argv, env, one_large_only
        self.installed = program is None or shutil.which(program) is not None

    def runs_on(self, shape):
        return self.installed and (shape.one_large or not self.one_large_only)


def floor_tool(floor):
    """unzip_floor, or a tool that isn't installed when it isn't built."""
    tool = Tool(FLOOR, lambda a, d: [floor, a, d, kept_folder(d)])
    tool.installed = bool(floor) and os.access(floor, os.X_OK)
    return tool


def kept_folder(dest):
    """Where unzip_floor makes the folder it writes K into."""
    return dest + ".kept"


def remove_output(dest):
    shutil.rmtree(dest)
    shutil.rmtree(kept_folder(dest), True)


def find_sevenzip():
    """7-Zip's own 7zz (Debian's 7zip), else p7zip's 7z or 7za."""
    for name in ("7zz", "7z", "7za"):
        if shutil.which(name):
            return name
    return None


def tools(unz, sevenzip, unz_zlib_inflate, floor):
    ours = [Tool("unz", lambda a, d: [unz, "-o", a, "-d", d]), floor_tool(floor),
            Tool(NO_SPLIT, lambda a, d: [unz, "-o", "--no-split", a, "-d", d], one_large_only=True)]
    if unz_zlib_inflate:
        ours.append(Tool("unz, no libdeflate", lambda a, d: [unz_zlib_inflate, "-o", a, "-d", d]))
    return ours + [
        Tool("unzip", lambda a, d: ["unzip", "-qq", "-o", a, "-d", d], "unzip"),
        Tool("bsdtar", lambda a, d: ["bsdtar", "-xf", a, "-C", d], "bsdtar"),
        Tool("7-Zip (%s)" % (sevenzip or "7zz"), lambda a, d: [sevenzip, "x", "-y", "-bso0", "-bsp0", "-o" + d, a],
             sevenzip or "7zz"),
        Tool("zipfile", lambda a, d: [sys.executable, "-I", "-c", ZIPFILE_EXTRACT, a, d]),
    ]


def extract(tool, archive, base):
    """One run into a fresh folder: (folder, wall seconds, CPU seconds, failure or None, what it printed)."""
    dest = tempfile.mkdtemp(prefix="out-", dir=base)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(tool.argv(archive, dest), cwd=dest, env=tool.env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
    failure = None
    if done.returncode:
        said = done.stderr.decode(errors="replace").strip().splitlines()
        failure = "exit %d%s" % (done.returncode, ": " + said[0][:100] if said else "")
        if tool.name == FLOOR and done.returncode == FLOOR_UNDEFINED:
            failure = NO_FLOOR + (said[0][:100] if said else "a method unzip_floor doesn't decode")
    return dest, wall, cpu, failure, done.stdout.decode(errors="replace")


def listing(folder):
    """Relative path -> size (None for a folder)."""
    out = {}
    for top, folders, files in os.walk(folder):
        rel = os.path.relpath(top, folder)
        for name in folders:
            out[os.path.normpath(os.path.join(rel, name)) + "/"] = None
        for name in files:
            out[os.path.normpath(os.path.join(rel, name))] = os.path.getsize(os.path.join(top, name))
    return out


def counts(sizes):
    files = [s for s in sizes if s is not None]
    return len(files), sum(files)


def same_bytes(a, b):
    with open(a, "rb") as f, open(b, "rb") as g:
        while True:
            x, y = f.read(1 << 20), g.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def compare_with_zipfile(ours, theirs, who):
    """What differs between two extracted trees (empty: byte-identical)."""
    a, b = listing(ours), listing(theirs)
    problems = ["only in %s's: %s" % (who, n) for n in sorted(a.keys() - b.keys())]
    problems += ["only in zipfile's: " + n for n in sorted(b.keys() - a.keys())]
    for name in sorted(a.keys() & b.keys()):
        if a[name] != b[name]:
            problems.append("%s: %s bytes, zipfile's %s" % (name, a[name], b[name]))
        elif a[name] is not None and not same_bytes(os.path.join(ours, name), os.path.join(theirs, name)):
            problems.append(name + ": other bytes")
    return problems


def compare_with_crcs(ours, infos):
    problems = []
    for info in infos:
        if info.is_dir():
            continue
        crc = 0
        try:
            with open(os.path.join(ours, info.filename), "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    crc = zlib.crc32(block, crc)
        except OSError as e:
            problems.append("%s: %s" % (info.filename, e.strerror))
            continue
        if crc != info.CRC:
            problems.append(info.filename + ": CRC differs")
    return problems


class Timing:
    def __init__(self):
        self.walls, self.cpus, self.failure = [], [], None
        self.decodes, self.writes, self.kept_writes = [], [], []  # the floor's D, W and K, one per run

    def wall(self):
        return statistics.median(self.walls)

    def best(self):
        return min(self.walls)

    def cpu(self):
        return statistics.median(self.cpus)

    def add_floor_parts(self, printed):
        """D, W and K from unzip_floor's line "D=0.412345 W=0.298765 K=0.456789"."""
        parts = dict(field.split("=", 1) for field in printed.split())
        self.decodes.append(float(parts["D"]))
        self.writes.append(float(parts["W"]))
        self.kept_writes.append(float(parts["K"]))

    def decode(self):
        return min(self.decodes)

    def write(self):
        return min(self.writes)

    def floor(self):
        return (self.decode() + self.write()) / 2

    def kept_write(self):
        return min(self.kept_writes)

    def kept_floor(self):
        return (self.decode() + self.kept_write()) / 2


def floor_undefined(timing):
    return bool(timing.failure) and timing.failure.startswith(NO_FLOOR)


def check_ours(name, timings, kept, infos):
    """What was found wrong in unz's or the floor's output (a floor left
    undefined by a method it doesn't decode is not wrong)."""
    failure = timings[name].failure
    if failure:
        return [] if floor_undefined(timings[name]) else [failure]
    if "zipfile" in kept:
        return compare_with_zipfile(kept[name], kept["zipfile"], name)
    return compare_with_crcs(kept[name], infos)


def measure(archive, infos, peers, runs, base):
    """Each peer's Timing, and what was found wrong in unz's and the floor's output."""
    want = (sum(1 for i in infos if not i.is_dir()), sum(i.file_size for i in infos))
    timings = {t.name: Timing() for t in peers}
    problems = {}
    for run in range(runs):
        kept = {}
        turn = run % len(peers)
        for tool in peers[turn:] + peers[:turn]:
            timing = timings[tool.name]
            if timing.failure:
                continue
            dest, wall, cpu, timing.failure, printed = extract(tool, archive, base)
            timing.walls.append(wall)
            timing.cpus.append(cpu)
            if tool.name == FLOOR and not timing.failure:
                timing.add_floor_parts(printed)
            if run == 0 and not timing.failure:
                files, size = counts(listing(dest).values())
                if (files, size) != want:
                    timing.failure = "wrong: %d files, %d bytes; the archive holds %d, %d" % (files, size, *want)
                elif tool.name in OURS + ("zipfile",):
                    kept[tool.name] = dest
                    continue
            remove_output(dest)
        if run == 0:
            problems = {name: check_ours(name, timings, kept, infos) for name in OURS if name in timings}
            for dest in kept.values():
                remove_output(dest)
    return timings, problems


def size_text(n):
    for unit, scale in (("GiB", 1 << 30), ("MiB", 1 << 20), ("KiB", 1 << 10)):
        if n >= scale:
            return "%.*f %s" % (2 if n < 10 * scale and unit == "GiB" else 0, n / scale, unit)
    return "%d B" % n


def load_text(load):
    return "%.2f %.2f %.2f" % load


def warm(path):
    """Reads the archive once, so no tool pays for the disk."""
    with open(path, "rb") as f:
        while f.read(8 << 20):
            pass


def filesystem(path):
    best, kind = "", "?"
    with open("/proc/mounts") as mounts:
        for line in mounts:
            fields = line.split()
            point = fields[1]
            if (os.path.realpath(path) + "/").startswith(point.rstrip("/") + "/") and len(point) > len(best):
                best, kind = point, fields[2]
    return kind


def copy_build(unz, base, folder_name="unz-build", unzdll=None):
    """unz and the libraries beside it, copied into the run's folder; with
    unzdll, that file stands in for the unzip library."""
    folder = os.path.join(base, folder_name)
    os.makedirs(folder)
    source = os.path.dirname(os.path.abspath(unz))
    shutil.copy2(unz, folder)
    for name in os.listdir(source):
        if name.endswith(".so"):
            shutil.copy2(os.path.join(source, name), folder)
    if unzdll:
        shutil.copy2(unzdll, os.path.join(folder, os.path.basename(unzdll)))
    return os.path.join(folder, os.path.basename(unz))


def copy_program(program, base, folder_name):
    """A program that needs no library of the build, copied into the run's folder."""
    folder = os.path.join(base, folder_name)
    os.makedirs(folder)
    return shutil.copy2(program, folder)


def zlib_inflate_library(unz):
    """The unzip library built without libdeflate, beside the build's bin folder."""
    build = os.path.dirname(os.path.dirname(os.path.abspath(unz)))
    return os.path.join(build, "zlib-inflate", "UnzDll.so")


def version(argv):
    try:
        out = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=10).stdout
    except OSError:
        return None
    lines = [line.strip() for line in out.decode(errors="replace").splitlines() if line.strip()]
    return lines[0] if lines else None


def cell(timing, ours, problems, own_problems=()):
    if timing is None:
        return "not installed"
    if ours.failure:
        return "unz fails"
    if problems:
        return "unz wrong"
    if own_problems:
        return "wrong"
    if timing.failure:
        return "wrong" if timing.failure.startswith("wrong") else "fails"
    return "%.2f" % (timing.wall() / ours.wall())


def floor_cells(timings, problems):
    """The final table's "unz / floor", "unz / kept" and "floor s" for one shape."""
    floor, ours = timings.get(FLOOR), timings["unz"]
    if floor is None:
        return ["not built", "-", "-"]
    if problems[FLOOR]:
        return ["floor wrong", "-", "-"]
    if floor_undefined(floor):
        return ["—"] * 3
    if floor.failure:
        return ["floor fails", "-", "-"]
    seconds = "%.3f" % floor.floor()
    if ours.failure or problems["unz"]:
        return ["unz fails" if ours.failure else "unz wrong", "-", seconds]
    return ["%.2f" % (ours.best() / floor.floor()), "%.2f" % (ours.best() / floor.kept_floor()), seconds]


def print_tables(rows, columns):
    header = ["shape"] + columns + ["unz / floor", "unz / kept", "unz s", "floor s", "load before → after"]
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    print()
    print("Peer's time / unz's (above 1.00: unz is faster), median wall time;")
    print("unz / floor: unz's best run / (D + W) / 2 (1.00: unz at the floor); unz / kept: / (D + K) / 2")
    for r in [header] + rows:
        print("  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w) for i, (c, w) in enumerate(zip(r, widths))))
    print()
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join(["---"] + ["---:"] * (len(header) - 1)) + "|")
    for r in rows:
        print("| " + " | ".join(str(c) for c in r) + " |")


def floor_line(floor, ours, problems):
    if floor.failure:
        return floor.failure
    line = "D %7.3f s  W %7.3f s  floor (D + W) / 2 %7.3f s" % (floor.decode(), floor.write(), floor.floor())
    kept = "  %-20s K %7.3f s  kept floor (D + K) / 2 %7.3f s" % ("", floor.kept_write(), floor.kept_floor())
    if not ours.failure and not problems["unz"]:
        line += "  unz's best %.3f s / floor %5.2f" % (ours.best(), ours.best() / floor.floor())
        kept += "  unz's best / kept floor %5.2f" % (ours.best() / floor.kept_floor())
    return line + "\n" + kept


def report_output(name, problems, timings):
    if problems:
        print("  %s's output is WRONG:" % name)
        for p in problems[:10]:
            print("    " + p)
    elif timings[name].failure:
        return
    elif "zipfile" in timings and not timings["zipfile"].failure:
        print("  %s's output is byte-identical to zipfile's" % name)
    else:
        print("  %s's output matches the archive's CRCs (zipfile can't read it)" % name)


def report(peers, timings, problems):
    """Each tool's times on one shape, the floor, and whether unz's and the floor's output was right."""
    ours = timings["unz"]
    for tool in peers:
        t = timings.get(tool.name)
        if t is None and tool.one_large_only:
            continue
        if t is None:
            print("  %-20s %s" % (tool.name, "not built (the target unzip_floor)" if tool.name == FLOOR
                                  else "not installed"))
        elif tool.name == FLOOR:
            print("  %-20s %s" % (tool.name, floor_line(t, ours, problems)))
        elif t.failure and len(t.walls) == 1:
            print("  %-20s %s" % (tool.name, t.failure))
        else:
            ratio = ""
            if tool.name != "unz" and not problems["unz"]:
                ratio = "  time / unz's %5.2f" % (t.wall() / ours.wall())
            print("  %-20s %7.3f s wall %7.3f s CPU%s%s"
                  % (tool.name, t.wall(), t.cpu(), ratio, "  " + t.failure if t.failure else ""))
    for name in OURS:
        if name in problems:
            report_output(name, problems[name], timings)


def compare_with_archive(folder, archive):
    """What differs between an extracted tree and the archive's own bytes."""
    problems = []
    with zipfile.ZipFile(archive) as z:
        infos = [i for i in z.infolist() if not i.is_dir()]
        for info in infos:
            try:
                with open(os.path.join(folder, info.filename), "rb") as f:
                    if f.read() != z.read(info):
                        problems.append(info.filename + ": other bytes")
            except OSError as e:
                problems.append("%s: %s" % (info.filename, e.strerror))
    files = counts(listing(folder).values())[0]
    if files != len(infos):
        problems.append("%d files, the archive holds %d" % (files, len(infos)))
    return problems


def paired(first, second, pairs):
    """Two runs (callables that return wall seconds), one right after the
    other, which goes first alternating: (first's median, second's median,
    median of first / second, median of second / first)."""
    walls = {first: [], second: []}
    for i in range(pairs):
        for run in (first, second) if i % 2 == 0 else (second, first):
            walls[run].append(run())
    a, b = walls[first], walls[second]
    return (statistics.median(a), statistics.median(b), statistics.median(x / y for x, y in zip(a, b)),
            statistics.median(y / x for x, y in zip(a, b)))


class RunFailed(Exception):
    pass


def timed_extract(tool, archive, base, checked):
    """One extraction's wall time; the first one's output compared with the
    archive (what differs lands in `checked`, by tool)."""
    dest, wall, _, failure, _ = extract(tool, archive, base)
    if not failure and tool.name not in checked:
        checked[tool.name] = compare_with_archive(dest, archive)
    shutil.rmtree(dest)
    if failure:
        raise RunFailed("%s: %s" % (tool.name, failure))
    return wall


def timed_run(argv):
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if done.returncode:
        raise RunFailed("%s: exit %d" % (" ".join(argv), done.returncode))
    return wall


def tiny_lines(unz, unzip, unz_program, archive, pairs, base):
    """unz against unzip on the tiny shape, then --version against -v, in
    pairs: (unzip's time / unz's for the table, or a failure's text; unz's
    median time in seconds, or "-"; whether an output was wrong)."""
    if not unzip.installed:
        print("  unzip not installed")
        return "not installed", "-", False
    checked = {}
    try:
        ours, theirs, ratio, inverse = paired(lambda: timed_extract(unz, archive, base, checked),
                                              lambda: timed_extract(unzip, archive, base, checked), pairs)
        print("  unz %6.2f ms  unzip %6.2f ms  (medians of %d pairs)  unz / unzip per pair %5.2f"
              % (ours * 1e3, theirs * 1e3, pairs, ratio))
        v_ours, v_theirs, v_ratio, _ = paired(lambda: timed_run([unz_program, "--version"]),
                                              lambda: timed_run(["unzip", "-v"]), pairs)
        print("  unz --version %6.2f ms  unzip -v %6.2f ms  (medians of %d pairs)  unz / unzip per pair %5.2f"
              % (v_ours * 1e3, v_theirs * 1e3, pairs, v_ratio))
    except RunFailed as e:
        print("  " + str(e))
        return "unz fails" if str(e).startswith("unz") else "fails", "-", False
    wrong = False
    for name, problems in checked.items():
        if problems:
            wrong = True
            print("  %s's output is WRONG: %s" % (name, "; ".join(problems[:5])))
        else:
            print("  %s's output is the archive's bytes" % name)
    return ("unz wrong" if checked.get("unz") else "%.2f" % inverse), "%.4f" % ours, wrong


def aes_line(sevenzip, unz, cache, scale, runs, base):
    """unz on AES-256 + deflate against the same files deflated without AES."""
    plain, aes = unzip_shapes.aes_pair(cache, sevenzip, scale, base, AES_PASSWORD)
    both = [Tool("plain", lambda a, d: [unz, "-o", a, "-d", d]),
            Tool("aes", lambda a, d: [unz, "-o", "-P", AES_PASSWORD, a, "-d", d])]
    walls = {"plain": [], "aes": []}
    for _ in range(runs):
        for tool, archive in zip(both, (plain, aes)):
            dest, wall, _, failure, _ = extract(tool, archive, base)
            shutil.rmtree(dest)
            if failure:
                print("unz on %s: %s" % (os.path.relpath(archive), failure))
                return
            walls[tool.name].append(wall)
    p, a = statistics.median(walls["plain"]), statistics.median(walls["aes"])
    print("unz, AES-256 + deflate %.2f s, deflate alone %.2f s: AES time / plain %.2f" % (a, p, a / p))


def windows_line(unz, unz_exe, cache, scale, runs, base, sevenzip):
    """unz.exe, the 64-bit Windows build, under 64-bit Wine against the Linux
    unz on the mixed shape, the two taking turns in the same run.  Wine's own
    start (some tenths of a second with a warm server) is part of its time."""
    wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
    server = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
    env = dict(os.environ, WINEPREFIX=os.path.join(os.path.dirname(os.path.dirname(unz_exe)), "wineprefix"),
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    shape = next(s for s in unzip_shapes.SHAPES if s.key == "mixed")
    archive = shape.archive(cache, scale, sevenzip, base)
    # The prefix made (on first use) and a server kept warm for every run.
    subprocess.run([wine, "cmd", "/c", "exit"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([server, "-p"], env=env)  # (one may be running already)
    try:
        both = [Tool("unz", lambda a, d: [unz, "-o", a, "-d", d]),
                Tool("unz.exe", lambda a, d: [wine, unz_exe, "-o", "Z:" + a, "-d", "Z:" + d], env=env)]
        walls = {"unz": [], "unz.exe": []}
        trees = {}
        for _ in range(runs):
            for tool in both:
                dest, wall, _, failure, _ = extract(tool, archive, base)
                if failure:
                    shutil.rmtree(dest)
                    print("%s on %s: %s" % (tool.name, os.path.relpath(archive), failure))
                    return False
                walls[tool.name].append(wall)
                if tool.name in trees:
                    shutil.rmtree(dest)
                else:
                    trees[tool.name] = dest
        problems = compare_with_zipfile(trees["unz.exe"], trees["unz"], "unz.exe")
    finally:
        subprocess.run([server, "-k"], env=env)
    ours, windows = statistics.median(walls["unz"]), statistics.median(walls["unz.exe"])
    print("mixed: unz.exe under 64-bit Wine %.3f s, unz on Linux %.3f s: Windows time / Linux %.2f%s"
          % (windows, ours, windows / ours, "; its output DIFFERS: " + problems[0] if problems else
             "; the same files"))
    return not problems


def main():
    keys = [s.key for s in unzip_shapes.SHAPES]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unz", default=os.path.join(ROOT, "build", "release", "bin", "unz"))
    parser.add_argument("--quick", action="store_true", help="shapes at 1/50 of their size, one run")
    parser.add_argument("--shapes", default=",".join(keys), help="some of " + ",".join(keys))
    parser.add_argument("--runs", type=int, help="runs per tool and shape (3, with --quick 1)")
    parser.add_argument("--cache", default=os.path.join(ROOT, "build", "bench-archives"))
    parser.add_argument("--tmp", help="where to extract (/dev/shm when writable)")
    parser.add_argument("--no-libdeflate", action="store_true", help="a column for unz without libdeflate")
    parser.add_argument("--aes", action="store_true", help="unz on AES-256 + deflate against deflate alone")
    parser.add_argument("--floor", help="the unzip_floor program (default: beside unz)")
    parser.add_argument("--windows", metavar="UNZ_EXE", help="unz.exe (64-bit) under Wine against unz, on mixed")
    parser.add_argument("--pairs", type=int, help="the tiny shape's pairs of runs (%d, with --quick %d)"
                        % (TINY_PAIRS, TINY_PAIRS_QUICK))
    args = parser.parse_args()
    chosen = [k.strip() for k in args.shapes.split(",") if k.strip()]
    unknown = [k for k in chosen if k not in keys]
    if unknown or not chosen:
        parser.error("--shapes: choose among " + ", ".join(keys))
    args.cache = os.path.abspath(args.cache)
    runs = args.runs or (1 if args.quick else 3)
    pairs = args.pairs or (TINY_PAIRS_QUICK if args.quick else TINY_PAIRS)
    scale = QUICK_SCALE if args.quick else 1
    if not os.path.exists(args.unz):
        sys.exit("unzip_compare: %s not found; build first (scripts/build.sh)" % args.unz)
    if args.no_libdeflate and not os.path.exists(zlib_inflate_library(args.unz)):
        sys.exit("unzip_compare: %s not found; build the target unzdll_zlib_inflate"
                 % zlib_inflate_library(args.unz))
    floor_program = args.floor or os.path.join(os.path.dirname(os.path.abspath(args.unz)), "unzip_floor")
    tmp = args.tmp or ("/dev/shm" if os.access("/dev/shm", os.W_OK) else tempfile.gettempdir())
    sevenzip = find_sevenzip()

    base = tempfile.mkdtemp(prefix="unz-bench-", dir=tmp)
    try:
        unz = copy_build(args.unz, base)
        unz_zlib_inflate = args.no_libdeflate and copy_build(args.unz, base, "unz-zlib-inflate",
                                                             zlib_inflate_library(args.unz))
        floor = os.path.exists(floor_program) and copy_program(floor_program, base, "floor-build")
        peers = tools(unz, sevenzip, unz_zlib_inflate, floor)
        built = time.strftime("%Y-%m-%d %H:%M", time.localtime(os.path.getmtime(unz)))
        print("unz      %s (built %s), copied for the run" % (os.path.relpath(args.unz), built))
        if floor:
            built = time.strftime("%Y-%m-%d %H:%M", time.localtime(os.path.getmtime(floor)))
            print("floor    %s (built %s), copied for the run" % (os.path.relpath(floor_program), built))
        else:
            print("floor    %s not found: no floor (build the target unzip_floor)" % os.path.relpath(floor_program))
        for name, argv in (("unzip", ["unzip", "-v"]), ("bsdtar", ["bsdtar", "--version"]),
                           ("7-Zip", [sevenzip or "7zz"]), ("zipfile", [sys.executable, "--version"])):
            print("%-8s %s" % (name, version(argv) or "not installed"))
        print("extracting into %s (%s); %d cores; %d run%s per tool and shape%s"
              % (tmp, filesystem(tmp), os.cpu_count(), runs, "s" * (runs != 1), ", quick scale 1/50" * args.quick))
        if filesystem(tmp) not in ("tmpfs", "ramfs", "devtmpfs"):
            print("note: %s is not memory-backed; disk speed is part of every time" % tmp)

        rows, wrong = [], False
        for shape in (s for s in unzip_shapes.SHAPES if s.key in chosen):
            archive = shape.archive(args.cache, scale, sevenzip, base)
            with zipfile.ZipFile(archive) as z:
                infos = z.infolist()
            unpacked = sum(i.file_size for i in infos)
            entries = "%s entr%s" % (format(len(infos), ","), "y" if len(infos) == 1 else "ies")
            label = "%s (%s, %s, %s)" % (shape.key, entries, size_text(unpacked), shape.method)
            warm(archive)
            before = os.getloadavg()
            print("\n%s: %s, %s packed, made by %s; load %s"
                  % (label, shape.title, size_text(os.path.getsize(archive)), shape.maker(sevenzip),
                     load_text(before)), flush=True)
            columns = [t for t in peers if t.name not in NOT_COLUMNS]
            if shape.paired:
                unzip = next(t for t in peers if t.name == "unzip")
                tiny_cell, tiny_seconds, tiny_wrong = tiny_lines(peers[0], unzip, unz, archive, pairs, base)
                after = os.getloadavg()
                print("  load %s after" % load_text(after), flush=True)
                wrong = wrong or tiny_wrong
                rows.append([label] + [tiny_cell if t is unzip else "-" for t in columns]
                            + ["-", "-", tiny_seconds, "-", "%.2f → %.2f" % (before[0], after[0])])
                continue
            timings, problems = measure(archive, infos, [t for t in peers if t.runs_on(shape)], runs, base)
            after = os.getloadavg()
            ours = timings["unz"]
            report(peers, timings, problems)
            print("  load %s after" % load_text(after), flush=True)
            wrong = wrong or any(problems.values())
            floor_ratio, kept_ratio, floor_seconds = floor_cells(timings, problems)
            rows.append([label] + [cell(timings.get(t.name), ours, problems["unz"], problems.get(t.name, ()))
                                   if t.runs_on(shape) or not t.installed else "-" for t in columns]
                        + [floor_ratio, kept_ratio, "-" if ours.failure else "%.3f" % ours.wall(), floor_seconds,
                           "%.2f → %.2f" % (before[0], after[0])])

        print_tables(rows, [t.name for t in peers if t.name not in NOT_COLUMNS])
        if args.aes:
            print()
            if sevenzip:
                aes_line(sevenzip, unz, args.cache, scale, runs, base)
            else:
                print("AES: 7-Zip makes the archives and isn't installed")
        if args.windows:
            print()
            wrong = not windows_line(unz, os.path.abspath(args.windows), args.cache, scale, runs, base,
                                     sevenzip) or wrong
    finally:
        shutil.rmtree(base, True)
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
