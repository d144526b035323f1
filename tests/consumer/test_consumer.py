#!/usr/bin/env python3
"""Installs the build into a temporary prefix, checks that its headers are
pixwork.h and the Windows part it includes alone, then builds the consumer
against it twice, with pkg-config on a plain cc command line and as a CMake
project with find_package, and runs both.

  test_consumer.py BUILD_DIR CMAKE CC
"""
import os
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd, **kw):
    print("+", " ".join(shlex.quote(str(c)) for c in cmd), flush=True)
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **kw).stdout


def main():
    build, cmake, cc = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="pixwork-consumer-") as tmp:
        prefix = os.path.join(tmp, "prefix")
        run([cmake, "--install", build, "--prefix", prefix])
        libdir = os.path.dirname(next(
            os.path.join(d, f) for d, _, files in os.walk(prefix) for f in files if f == "pixwork.pc"))
        libdir = os.path.dirname(libdir)
        headers = sorted(f for _, _, files in os.walk(prefix) for f in files if f.endswith(".h"))
        if headers != ["pixwork.h", "winapi_public.h"]:
            print("installed headers:", headers, file=sys.stderr)
            return 1

        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(libdir, "pkgconfig"))
        flags = shlex.split(run(["pkg-config", "--cflags", "--libs", "pixwork"], env=env))
        plain = os.path.join(tmp, "consumer-pc")
        run([cc, os.path.join(HERE, "consumer.c"), "-o", plain, *flags, "-Wl,-rpath," + libdir])

        project = os.path.join(tmp, "consumer-cmake")
        run([cmake, "-S", HERE, "-B", project, "-DCMAKE_PREFIX_PATH=" + prefix,
             "-DCMAKE_C_COMPILER=" + cc])
        run([cmake, "--build", project])

        failed = 0
        for exe in (plain, os.path.join(project, "consumer")):
            p = subprocess.run([exe], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            print(exe, "->", p.returncode, p.stdout.strip())
            failed += p.returncode != 0 or p.stdout.strip() != "grey 76 76 76"
        return 1 if failed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except subprocess.CalledProcessError as e:
        print(e.output, file=sys.stderr)
        sys.exit(1)
