#!/usr/bin/env bash
# The Windows builds with Debian's mingw-w64, and their tests under Wine.
#
#  - The 32-bit programs, the product: korrin.exe, UnzDll.dll, unz.exe and
#    pixwork.dll (its export table checked against pixwork.def: the 22
#    undecorated names at their ordinals, nothing else), and every Windows
#    suite built as i686 and run under 32-bit Wine (a WINEARCH=win32 prefix
#    in the build folder): pixwork against the real GDI, a host built apart
#    that catches the library's exception, the component layer (run-time
#    rules, scripted, real windows), the zip component, the unzip library on
#    Windows (with unz.exe, on archives of every method made by 7-Zip), and
#    korrin.exe end to end in a virtual display in a Thai locale.
#    scripts/setup-wine32.sh makes 32-bit Wine work, through qemu-user where
#    the kernel runs no i386 code.
#  - The 64-bit builds of the same sources (the 64-bit package), whose
#    console suites run under 64-bit Wine: they check the pointer-sized
#    layouts and the x86_64 code.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64 \
  locales fonts-thai-tlwg xdotool xvfb xauth imagemagick 7zip zstd
scripts/setup-wine32.sh

# Wine's loaders and server: $WINE32, $WINE64 and $WINESERVER when set.
# shellcheck source=scripts/wine-tools.sh
. scripts/wine-tools.sh
wine32="${WINE32:-$(wine_tool wine WINE32)}"
wine64="${WINE64:-$(wine_tool wine64 WINE64)}"
WINESERVER="${WINESERVER:-$(wine_tool wineserver WINESERVER)}"
export WINESERVER WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Runs a GoogleTest program of a build folder under its Wine.
suite() {
  local dir=$1 name=$2
  shift 2
  echo "running $name.exe under $(basename "$WINE") ($dir)"
  (cd "$dir/bin" && timeout 900 "$@" "$WINE" "$name.exe" --gtest_brief=1) | tail -n 4
}

# The Wine prefix of a build folder, made and started on first use.
use_prefix() {
  export WINEPREFIX="$PWD/$1/wineprefix" WINEARCH=$2 WINE=$3
  [ -f "$WINEPREFIX/system.reg" ] || timeout 600 "$WINE" wineboot -i >/dev/null 2>&1
}

# The unzip library on Windows, in a build folder's prefix: its suite and
# unz.exe on archives of every method, made by 7-Zip on this side (once, in
# build/unz-7zip-set, seen by each prefix as C:\unz-7zip).  Wine shows a
# folder link made on the Unix side as Windows shows a link or junction;
# the suite writes through none.
unzip_library_suites() {
  local dir=$1 linked="$WINEPREFIX/drive_c/unz-linked"
  rm -rf "$linked" && mkdir -p "$linked/dest" "$linked/outside" && ln -s ../outside "$linked/dest/way"
  /usr/bin/python3 tests/unzdll/make_7zip_set.py build/unz-7zip-set --big
  ln -sfn "$PWD/build/unz-7zip-set" "$WINEPREFIX/drive_c/unz-7zip"
  suite "$dir" unzdll_windows_tests env UNZ_TEST_LINKED_FOLDER='C:\unz-linked' UNZ_TEST_7ZIP_SET='C:\unz-7zip'
  echo "running unz.exe under $(basename "$WINE") on the 7-Zip set ($dir)"
  /usr/bin/python3 tests/unzdll/test_unz_windows.py "$dir/bin" "$WINEPREFIX/drive_c/unz-7zip"
}

# ---- 32-bit ----
scripts/windows-build.sh i686 pixwork pixwork_catch_host korrin unzdll unz start_recorder run_command_line \
      pixwork_tests win32_tests vcl_tests vcl_win32_tests unzdll_windows_tests zip_component_tests
for dll in libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll; do
  [ -f "build/win32/bin/$dll" ] || { echo "pixwork.dll's run time $dll is missing"; exit 1; }
done
want=$(awk '$1 ~ /^PXW_/ { sub("@", "", $2); print $2 " " $1 }' pixwork/pixwork.def | sort -n)
# objdump lists [index] name with index = ordinal - base (base 1).
got=$(i686-w64-mingw32-objdump -p build/win32/bin/pixwork.dll |
      sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | tail -n +2 |
      awk -F'[][]' 'NF >= 3 { gsub(/ /, "", $2); gsub(/^[ \t]+/, "", $3); print $2 + 1 " " $3 }' | sort -n)
if [ "$got" != "$want" ]; then
  echo "pixwork.dll exports differ from pixwork.def:"
  diff <(echo "$want") <(echo "$got") || true
  exit 1
fi
echo "32-bit pixwork.dll: $(echo "$got" | wc -l) exports at the ordinals of pixwork.def"

use_prefix build/win32 win32 "$wine32"
# A host built apart from the library catches the library's exception (on
# the shared run time shipped beside pixwork.dll).
(cd build/win32/bin && "$WINE" pixwork_catch_host.exe)
suite build/win32 win32_tests
suite build/win32 pixwork_tests
# The component layer in a Thai locale (code page 874, the Thai calendar),
# as where korrin.exe ships, with a fresh Wine server that takes it.
"$WINESERVER" -k 2>/dev/null || true
suite build/win32 vcl_tests env LC_ALL=th_TH.UTF-8 LANG=th_TH.UTF-8
"$WINESERVER" -k 2>/dev/null || true
# The zip component on the scripted backend, with stand-in unzip libraries
# and the real one.
suite build/win32 zip_component_tests
unzip_library_suites build/win32
# Real Win32 windows in a virtual display (an explicit number: -a can race
# with the other window tests), with a fresh Wine server that knows it.
"$WINESERVER" -k 2>/dev/null || true
suite build/win32 vcl_win32_tests xvfb-run -n 97
"$WINESERVER" -k 2>/dev/null || true
# korrin.exe end to end, in a virtual display with Wine in a Thai locale
# (code page 874, as on the machines it ships to); its screenshot goes to
# build/win32/e2e-output.
echo "running korrin.exe end to end under 32-bit Wine in a virtual display"
timeout 600 xvfb-run -n 98 /usr/bin/python3 tests/e2e/test_korrin_wine.py build/win32/bin build/win32/e2e-output
"$WINESERVER" -k 2>/dev/null || true

# ---- 64-bit ----
scripts/windows-build.sh x86_64 pixwork unzdll unz pixwork_tests win32_tests unzdll_windows_tests zip_component_tests
use_prefix build/win64 win64 "$wine64"
suite build/win64 win32_tests
suite build/win64 pixwork_tests
suite build/win64 zip_component_tests
unzip_library_suites build/win64
"$WINESERVER" -k 2>/dev/null || true
