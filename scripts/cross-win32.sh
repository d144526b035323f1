#!/usr/bin/env bash
# The Windows builds, with Debian's mingw-w64:
#  - 32-bit korrin.exe, UnzDll.dll, unz.exe, and pixwork.dll with its export
#    table checked against pixwork.def (the 22 undecorated names at their
#    ordinals, nothing else), with the shared GCC run time beside it;
#  - 64-bit builds of the same sources whose tests run under Wine: pixwork
#    and the bitmap calls against the real GDI, a host built apart that
#    catches the library's exception, the component layer (run-time rules,
#    scripted, real windows), the zip component, the unzip library on
#    Windows, and korrin.exe end to end in a virtual display with Wine in a
#    Thai locale.  The 64-bit build stands in for the 32-bit one, which
#    needs 32-bit Wine: this machine's kernel runs no 32-bit programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64

cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWITH_BENCHMARKS=OFF >/dev/null
cmake --build build/win32 --target pixwork pixwork_catch_host korrin unzdll unz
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

cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWITH_BENCHMARKS=OFF -DWITH_WINDOWS_TESTS=ON >/dev/null
cmake --build build/win64 --target pixwork pixwork_tests win32_tests pixwork_catch_host vcl_tests vcl_win32_tests \
      unzdll_windows_tests zip_component_tests
export WINEDEBUG=-all WINEPREFIX="$PWD/build/win64/wineprefix" WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's loader and server: $WINE and $WINESERVER when set, else from PATH,
# else Debian's (its wine64 package keeps them in /usr/lib/wine).  Exported
# for the end-to-end test.
wine_tool() {
  command -v "$1" || { [ -x "/usr/lib/wine/$1" ] && echo "/usr/lib/wine/$1"; } ||
    { echo "cross-win32: $1 not found; set $2" >&2; return 1; }
}
wine="${WINE:-$(wine_tool wine64 WINE)}"
wineserver="${WINESERVER:-$(wine_tool wineserver WINESERVER)}"
export WINE="$wine" WINESERVER="$wineserver"
# A host built apart from the library catches the library's exception (on
# the shared run time shipped beside pixwork.dll).
(cd build/win64/bin && "$wine" pixwork_catch_host.exe)
for t in win32_tests pixwork_tests; do
  echo "running $t.exe under Wine"
  (cd build/win64/bin && timeout 600 "$wine" "$t.exe" --gtest_brief=1) | tail -n 4
done
# The unzip library on Windows.  Wine shows a folder link made on the Unix
# side as Windows shows a link or junction; the test writes through none.
linked="$WINEPREFIX/drive_c/unz-linked"
rm -rf "$linked" && mkdir -p "$linked/dest" "$linked/outside" && ln -s ../outside "$linked/dest/way"
echo "running unzdll_windows_tests.exe under Wine"
(cd build/win64/bin && UNZ_TEST_LINKED_FOLDER='C:\unz-linked' timeout 600 "$wine" unzdll_windows_tests.exe --gtest_brief=1) | tail -n 4
# The zip component on the scripted backend, with stand-in unzip libraries
# and the real one.
echo "running zip_component_tests.exe under Wine"
(cd build/win64/bin && timeout 600 "$wine" zip_component_tests.exe --gtest_brief=1) | tail -n 4
# The component layer on Windows: its run-time rules and scripted tests,
# then real Win32 windows in a virtual display (an explicit number: -a can
# race with the other window tests).
echo "running vcl_tests.exe under Wine"
(cd build/win64/bin && timeout 600 "$wine" vcl_tests.exe --gtest_brief=1) | tail -n 4
echo "running vcl_win32_tests.exe under Wine in a virtual display"
# A fresh wine server, one that knows the display.
"$wineserver" -k 2>/dev/null || true
(cd build/win64/bin && timeout 600 xvfb-run -n 97 "$wine" vcl_win32_tests.exe --gtest_brief=1) | tail -n 4
"$wineserver" -k 2>/dev/null || true
# korrin.exe end to end, in a virtual display with Wine in a Thai locale
# (code page 874, as on the machines it ships to); its screenshot goes to
# build/win64/e2e-output.
scripts/setup.sh locales fonts-thai-tlwg xdotool xvfb xauth imagemagick
# (grep without -q: an early exit would break locale's pipe under pipefail)
if ! locale -a | grep -ix 'th_TH\.utf-\?8' >/dev/null; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  grep -qx 'th_TH.UTF-8 UTF-8' /etc/locale.gen ||
    echo 'th_TH.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
echo "running korrin.exe end to end under Wine in a virtual display"
cmake --build build/win64 --target korrin unzdll start_recorder
"$wineserver" -k 2>/dev/null || true
timeout 300 xvfb-run -n 98 /usr/bin/python3 tests/e2e/test_korrin_wine.py build/win64/bin build/win64/e2e-output
"$wineserver" -k 2>/dev/null || true
