#!/usr/bin/env bash
# The 32-bit Windows build so far: pixwork.dll cross-compiled with
# mingw-w64 against the real GDI, and its export table checked against
# pixwork.def (22 undecorated names at their ordinals, nothing else).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-i686 binutils-mingw-w64-i686
cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPXW_BUILD_BENCH=OFF >/dev/null
cmake --build build/win32
want=$(awk '$1 ~ /^PXW_/ { sub("@", "", $2); print $2 " " $1 }' pixwork/pixwork.def)
# objdump lists [index] name with index = ordinal - base (base 1).
got=$(i686-w64-mingw32-objdump -p build/win32/bin/pixwork.dll |
      sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | tail -n +2 |
      awk -F'[][]' 'NF >= 3 { gsub(/ /, "", $2); gsub(/^[ \t]+/, "", $3); print $2 + 1 " " $3 }' | sort -n)
if [ "$got" != "$(echo "$want" | sort -n)" ]; then
  echo "pixwork.dll exports differ from pixwork.def:"
  diff <(echo "$want" | sort -n) <(echo "$got") || true
  exit 1
fi
echo "pixwork.dll: $(echo "$got" | wc -l) exports at the ordinals of pixwork.def"
