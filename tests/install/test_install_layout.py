#!/usr/bin/env python3
"""`cmake --install` lays the build out as the system's own software is:
programs alone in bin; korrin's private libraries (the unzip library and
the stand-ins for Windows) in lib/.../korrin; in the library folder itself
only libpixwork; no library of a generic name anywhere; every run path
$ORIGIN-relative and leading into the tree.  The installed unz finds the
unzip library from bin, pxw finds libpixwork in the library folder, and
korrin's libraries resolve.  Manual pages and completions are there.

  test_install_layout.py BUILD_DIR CMAKE READELF [--sanitized]

--sanitized: the build runs under AddressSanitizer, whose dlopen stands
between the program and the system's loader, which then searches its run
path instead of the program's: the installed unz is not run there.
"""
import os
import re
import subprocess
import sys
import tempfile

PROGRAMS = ["korrin", "pxw", "unz"]
PRIVATE = ["UnzDll.so", "libkorrin-win32.so"]
DATA = ["share/bash-completion/completions/pxw", "share/bash-completion/completions/unz",
        "share/man/man1/korrin.1", "share/man/man1/pxw.1", "share/man/man1/unz.1",
        "share/man/man3/libpixwork.3"]


def dynamic(readelf, path):
    """(NEEDED names, RUNPATH entries), or None for a file that is no ELF file."""
    p = subprocess.run([readelf, "-d", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if p.returncode != 0:
        return None
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", p.stdout)
    found = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^]]*)\]", p.stdout)
    return needed, found.group(1).split(":") if found else []


def main():
    build, cmake, readelf = sys.argv[1:4]
    sanitized = "--sanitized" in sys.argv[4:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="korrin-install-") as prefix:
        subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        files = sorted(os.path.relpath(os.path.join(d, f), prefix) for d, _, fs in os.walk(prefix) for f in fs)
        libdir = os.path.dirname(next(f for f in files if f.endswith("/libpixwork.so.1")))

        in_bin = [f[4:] for f in files if f.startswith("bin/")]
        if in_bin != PROGRAMS:
            failures.append("bin holds %s, not the programs %s" % (in_bin, PROGRAMS))
        private = sorted(os.path.basename(f) for f in files if os.path.dirname(f) == libdir + "/korrin")
        if private != sorted(PRIVATE):
            failures.append("%s/korrin holds %s, not %s" % (libdir, private, sorted(PRIVATE)))
        public = sorted(os.path.basename(f) for f in files if os.path.dirname(f) == libdir)
        if [f for f in public if not f.startswith("libpixwork.so")]:
            failures.append("the library folder %s holds %s" % (libdir, public))
        generic = [f for f in files if re.search(r"(^|/)lib(win32|windows)\b", f)]
        if generic:
            failures.append("a library of a generic name: %s" % generic)
        failures += ["missing %s" % f for f in DATA if f not in files]

        for f in files:
            elf = dynamic(readelf, os.path.join(prefix, f))
            if elf is None:
                continue
            needed, runpath = elf
            for entry in runpath:
                if entry != "$ORIGIN" and not entry.startswith("$ORIGIN/"):
                    failures.append("%s: run path entry %s" % (f, entry))
                elif not os.path.isdir(os.path.join(prefix, os.path.dirname(f), entry[len("$ORIGIN/"):])):
                    failures.append("%s: run path entry %s leads nowhere" % (f, entry))
            ours = [n for n in needed if n in PRIVATE or n.startswith("libpixwork")]
            if os.path.dirname(f) == libdir and ours:
                failures.append("%s needs %s" % (f, ours))

        # The installed programs run: unz loads the unzip library, pxw
        # libpixwork (from the library folder, as the system's loader would
        # find it there), korrin's libraries resolve.
        def run(args, **env):
            return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                  env=dict(os.environ, **env))
        unz = run([os.path.join(prefix, "bin/unz"), "--version"])
        if not sanitized and (unz.returncode != 0 or "UnzDll" not in unz.stdout):
            failures.append("installed unz --version: %d %s" % (unz.returncode, unz.stdout.strip()))
        pxw = run([os.path.join(prefix, "bin/pxw"), "--help"], LD_LIBRARY_PATH=os.path.join(prefix, libdir))
        if pxw.returncode != 0:
            failures.append("installed pxw --help: %d %s" % (pxw.returncode, pxw.stdout.strip()))
        korrin = run([os.path.join(prefix, "bin/korrin")], LD_TRACE_LOADED_OBJECTS="1")
        expected = os.path.join(prefix, libdir, "korrin", "libkorrin-win32.so")
        found = re.search(r"libkorrin-win32\.so => (\S+)", korrin.stdout)
        if (korrin.returncode != 0 or not found or os.path.realpath(found.group(1)) != os.path.realpath(expected)
                or "not found" in korrin.stdout):
            failures.append("installed korrin's libraries: %s" % korrin.stdout.strip())

    for failure in failures:
        print(failure)
    if not failures:
        print("%d files installed where they belong" % len(files))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
