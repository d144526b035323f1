#!/usr/bin/env bash
# The Windows packages, built with Debian's mingw-w64:
#  - dist/korrin-win32.zip (dist/win32/): the 32-bit korrin.exe, UnzDll.dll
#    (the 148-byte call record, stdcall, undecorated names), unz.exe and
#    pixwork.dll (the ordinals of pixwork.def, stdcall);
#  - dist/korrin-win64.zip (dist/win64/): the same programs for 64-bit
#    hosts and installers.
# Each file's exports and imports are checked: korrin.exe, UnzDll.dll and
# unz.exe need only Windows' own DLLs.  A C host built against each package
# alone calls its pixwork.dll under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev python3 wine64
scripts/setup-wine32.sh

# shellcheck source=scripts/wine-tools.sh
. scripts/wine-tools.sh
fail() { echo "package-win32: $*" >&2; exit 1; }
system_dlls='^(kernel32|user32|gdi32|shell32|advapi32|comctl32|comdlg32|ole32|oleaut32|msvcrt|bcrypt|ws2_32|version|uxtheme)\.dll$'

# package ARCH NAME: builds and checks one package, dist/NAME and
# dist/korrin-NAME.zip.
package() {
  local arch=$1 name=$2
  local build=build/$name dist=dist/$name triplet=$1-w64-mingw32
  local objdump=$triplet-objdump gcc_runtime wine
  if [ "$arch" = i686 ]; then
    gcc_runtime=libgcc_s_dw2-1.dll
    wine=${WINE32:-$(wine_tool wine WINE32)}
  else
    gcc_runtime=libgcc_s_seh-1.dll
    wine=${WINE64:-$(wine_tool wine64 WINE64)}
  fi
  scripts/windows-build.sh "$arch" korrin unzdll unz pixwork

  local f others got
  for f in korrin.exe UnzDll.dll unz.exe; do
    [ -f "$build/bin/$f" ] || fail "$f was not built"
    others=$("$objdump" -p "$build/bin/$f" | awk '/DLL Name:/ { print tolower($3) }' | sort -u |
             grep -Ev "$system_dlls" || true)
    [ -z "$others" ] || fail "$name $f needs DLLs Windows does not have: $others"
  done
  # UnzDll.dll: its names, undecorated.
  got=$("$objdump" -p "$build/bin/UnzDll.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | tail -n +2 |
        awk -F'[][]' 'NF >= 3 { gsub(/^[ \t]+/, "", $3); print $3 }' | sort | tr '\n' ' ')
  [ "$got" = "GetUnzDllVersion UnzDllExec UnzDllExecStream " ] || fail "$name UnzDll.dll exports '$got'"
  # korrin.exe: the main icon, the version block and the texts.
  python3 - "$build/bin/korrin.exe" <<'PY' || fail "$name korrin.exe lacks its icon, version block or texts"
import sys
data = open(sys.argv[1], "rb").read()
wide = lambda s: s.encode("utf-16-le")
assert wide("MAINICON") in data and wide("1.0.1.1") in data and wide("1.0.0.0") in data
assert wide("is not a valid Zip file.") in data
PY

  rm -rf "$dist" "dist/korrin-$name.zip"
  mkdir -p "$dist/licenses"
  cp "$build/bin/korrin.exe" "$build/bin/UnzDll.dll" "$build/bin/unz.exe" "$build/bin/pixwork.dll" \
     "$build/bin/$gcc_runtime" "$build/bin/libstdc++-6.dll" "$build/bin/libwinpthread-1.dll" \
     "$build/pixwork/libpixwork.dll.a" pixwork/include/pixwork.h platform/win32/include/winapi_public.h \
     pixwork/pixwork.def "$dist/"
  # The licences of the libraries linked into UnzDll.dll and unz.exe.
  cp build/windows-deps/"$arch"/prefix/licenses/* "$dist/licenses/"
  # The run time's symbols are no use to a host; Notepad and friends want CRLF.
  "$triplet-strip" --strip-unneeded "$dist"/lib*.dll
  sed 's/$/\r/' packaging/README-windows.txt > "$dist/README.txt"

  # A C host built against the package alone (the header, the import
  # library) calls pixwork.dll under Wine: on 32-bit the import library must
  # give the decorated stdcall names the header asks for.
  local host=$build/package-host
  rm -rf "$host" && mkdir -p "$host"
  "$triplet-gcc" -std=c99 -Wall -Werror -I"$dist" tests/consumer/consumer.c "$dist/libpixwork.dll.a" -lgdi32 \
    -o "$host/consumer.exe" || fail "a C host does not link against the $name package's import library"
  cp "$dist"/*.dll "$host/"
  (cd "$host" && WINEPREFIX="$PWD/../wineprefix" WINEARCH=$name WINEDEBUG=-all timeout 600 "$wine" consumer.exe) ||
    fail "a C host built against the $name package does not run under Wine"

  (cd dist && python3 -m zipfile -c "korrin-$name.zip" "$name")
  echo "dist/korrin-$name.zip:"
  python3 -m zipfile -l "dist/korrin-$name.zip"
}

package i686 win32
package x86_64 win64
