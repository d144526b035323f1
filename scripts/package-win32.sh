#!/usr/bin/env bash
# The Windows package: 32-bit korrin.exe, UnzDll.dll, unz.exe and
# pixwork.dll built with Debian's mingw-w64, in dist/win32/ and
# dist/korrin-win32.zip.  Each file's exports and imports are checked:
# korrin.exe, UnzDll.dll and unz.exe need only Windows' own DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev python3 wine64

build=build/win32
# Configured as scripts/cross-win32.sh configures it (the tests are targets
# of their own), so that neither rebuilds the other's work.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWITH_BENCHMARKS=OFF -DWITH_WINDOWS_TESTS=ON >/dev/null
cmake --build "$build" --target korrin unzdll unz pixwork

objdump=i686-w64-mingw32-objdump
fail() { echo "package-win32: $*" >&2; exit 1; }

# The DLLs a file imports, lower-case.
imports() { "$objdump" -p "$1" | awk '/DLL Name:/ { print tolower($3) }' | sort -u; }
system_dlls='^(kernel32|user32|gdi32|shell32|advapi32|comctl32|comdlg32|ole32|oleaut32|msvcrt|bcrypt|ws2_32|version|uxtheme)\.dll$'
for f in korrin.exe UnzDll.dll unz.exe; do
  [ -f "$build/bin/$f" ] || fail "$f was not built"
  others=$(imports "$build/bin/$f" | grep -Ev "$system_dlls" || true)
  [ -z "$others" ] || fail "$f needs DLLs Windows does not have: $others"
done
# UnzDll.dll: its two names, undecorated.
got=$("$objdump" -p "$build/bin/UnzDll.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | tail -n +2 |
      awk -F'[][]' 'NF >= 3 { gsub(/^[ \t]+/, "", $3); print $3 }' | sort | tr '\n' ' ')
[ "$got" = "GetUnzDllVersion UnzDllExec " ] || fail "UnzDll.dll exports '$got'"
# korrin.exe: the main icon, the version block and the texts.
python3 - "$build/bin/korrin.exe" <<'PY' || fail "korrin.exe lacks its icon, version block or texts"
import sys
data = open(sys.argv[1], "rb").read()
wide = lambda s: s.encode("utf-16-le")
assert wide("MAINICON") in data and wide("1.0.1.1") in data and wide("1.0.0.0") in data
assert wide("is not a valid Zip file.") in data
PY

dist=dist/win32
rm -rf "$dist" dist/korrin-win32.zip
mkdir -p "$dist"
cp "$build/bin/korrin.exe" "$build/bin/UnzDll.dll" "$build/bin/unz.exe" "$build/bin/pixwork.dll" \
   "$build/bin/libgcc_s_dw2-1.dll" "$build/bin/libstdc++-6.dll" "$build/bin/libwinpthread-1.dll" \
   "$build/pixwork/libpixwork.dll.a" pixwork/include/pixwork.h platform/win32/include/winapi.h \
   pixwork/pixwork.def "$dist/"
# The run time's symbols are no use to a host; Notepad and friends want CRLF.
i686-w64-mingw32-strip --strip-unneeded "$dist"/lib*.dll
sed 's/$/\r/' packaging/README-win32.txt > "$dist/README.txt"

# A C host built against the package alone (the header, the import library)
# calls pixwork.dll under 32-bit Wine: the import library must give the
# decorated stdcall names the header asks for.
host=build/win32/package-host
rm -rf "$host" && mkdir -p "$host"
i686-w64-mingw32-gcc -std=c99 -Wall -Werror -I"$dist" tests/consumer/consumer.c "$dist/libpixwork.dll.a" -lgdi32 \
  -o "$host/consumer.exe" || fail "a C host does not link against the package's import library"
cp "$dist"/*.dll "$host/"
scripts/setup-wine32.sh
wine32="${WINE32:-$(command -v wine || echo /usr/lib/wine/wine)}"
(cd "$host" && WINEPREFIX="$PWD/../wineprefix" WINEARCH=win32 WINEDEBUG=-all timeout 600 "$wine32" consumer.exe) ||
  fail "a C host built against the package does not run under 32-bit Wine"

(cd dist && python3 -m zipfile -c korrin-win32.zip win32)
echo "dist/korrin-win32.zip:"
python3 -m zipfile -l dist/korrin-win32.zip
