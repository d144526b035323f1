#!/usr/bin/env bash
# Configures and builds a Windows build folder with Debian's mingw-w64:
# build/win32 for i686 (the 32-bit programs, the product), build/win64 for
# x86_64.  The decoders' libraries come from scripts/windows-deps.sh.  The
# test and package scripts both build through here with the same settings
# (the tests are targets of their own), so neither rebuilds the other's work.
#   scripts/windows-build.sh i686|x86_64 TARGET...
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  i686) dir=build/win32 ;;
  x86_64) dir=build/win64 ;;
  *) echo "usage: scripts/windows-build.sh i686|x86_64 TARGET..." >&2; exit 2 ;;
esac
shift
scripts/windows-deps.sh "$arch" >/dev/null
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$arch.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWITH_BENCHMARKS=OFF -DWITH_WINDOWS_TESTS=ON -DWARNINGS_AS_ERRORS=ON \
      -DWINDOWS_DEPS_PREFIX="$PWD/build/windows-deps/$arch/prefix" >/dev/null
cmake --build "$dir" --target "$@"
