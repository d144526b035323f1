#!/usr/bin/env python3
"""Every program and library the build makes finds the libraries it loads
beside itself or in the system's folders, never through the current
folder: each entry of its run path is $ORIGIN or a folder under it, and
none is empty (an empty entry is the current folder).

  runpaths_test.py READELF FOLDER...
"""
import os
import re
import subprocess
import sys


def run_path(readelf, path):
    """The file's RUNPATH or RPATH entries; None when it is no ELF file."""
    result = subprocess.run([readelf, "-d", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if result.returncode != 0:
        return None
    found = re.search(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[([^]]*)\]", result.stdout)
    return found.group(1).split(":") if found else []


def main():
    readelf, folders = sys.argv[1], sys.argv[2:]
    failures, checked = [], 0
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            entries = run_path(readelf, path)
            if entries is None:
                continue
            checked += 1
            wrong = [e for e in entries if e != "$ORIGIN" and not e.startswith("$ORIGIN/")]
            if wrong:
                failures.append("%s: run path %s" % (path, ":".join(entries)))
    if checked == 0:
        failures.append("no ELF file found in " + " ".join(folders))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
