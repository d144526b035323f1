#!/usr/bin/env python3
"""The unzip library depends on nothing that stands in for Windows: it does
not list libwin32 among the libraries it needs, and none of the symbols it
leaves undefined is one libwin32 defines.

  test_imports.py LIBRARY STAND_INS READELF NM
"""
import os
import re
import subprocess
import sys


def output(*cmd):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True).stdout


def needed(readelf, library):
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", output(readelf, "-d", library)))


def symbols(nm, library, which):
    """The dynamic symbols `which` (--defined-only, --undefined-only), without versions."""
    lines = output(nm, "-D", which, library).splitlines()
    return {line.split()[-1].split("@")[0] for line in lines if line.strip()}


def main():
    library, stand_ins, readelf, nm = sys.argv[1:5]
    failures = []
    if os.path.basename(stand_ins) in needed(readelf, library):
        failures.append(f"it needs {os.path.basename(stand_ins)}")
    borrowed = symbols(nm, library, "--undefined-only") & symbols(nm, stand_ins, "--defined-only")
    if borrowed:
        failures.append("it calls the stand-ins' " + ", ".join(sorted(borrowed)))
    for failure in failures:
        print(f"{os.path.basename(library)}: {failure}", file=sys.stderr)
    if not failures:
        print(f"{os.path.basename(library)} needs nothing of {os.path.basename(stand_ins)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
