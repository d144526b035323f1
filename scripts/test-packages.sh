#!/usr/bin/env bash
# The Debian packages, built, checked and used as a user would:
#  - dpkg-buildpackage -b from a copy of the tree in build/packages (it
#    writes the .debs beside the tree it builds, so nothing lands outside
#    build/), with parallel jobs and without the test suite (nocheck: the
#    tests run in their own builds in CI);
#  - lintian, failing on any error or warning;
#  - apt-get install ./*.deb, then from the installed files alone: korrin
#    extracts an archive and starts its program under Xvfb, unz and pxw
#    run, man renders every page, bash completes unz and pxw, a C program
#    builds against libpixwork-dev through pkg-config and through CMake and
#    runs;
#  - the packages purged (also when a check fails), and no file of theirs
#    left behind.
#   scripts/test-packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh debhelper lintian scdoc bash-completion man-db

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
out="$PWD/build/packages"
version=$(dpkg-parsechangelog -S Version)

echo "== Building the packages (korrin $version)"
rm -rf "$out"
src="$out/src/korrin-$version"
mkdir -p "$src"
# The files git knows, committed or not (nothing ignored, nothing deleted).
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done |
  tar --null -T - -cf - | tar -xf - -C "$src"
(cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" DEB_BUILD_PROFILES=nocheck \
   nice dpkg-buildpackage -us -uc -b >"$out/build.log" 2>&1) ||
  { tail -n 60 "$out/build.log"; exit 1; }
mv "$out"/src/*.deb "$out"/src/*.changes "$out"/src/*.buildinfo "$out"/
rm -rf "$out/src"
# Every package built, its debug symbols' too: all are installed and purged.
mapfile -t PACKAGES < <(for deb in "$out"/*.deb; do dpkg-deb -f "$deb" Package; done)
echo "${PACKAGES[*]}"

echo "== lintian"
lintian --fail-on error,warning --display-level ">=warning" "$out"/*.changes

echo "== Installing"
purge() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq "${PACKAGES[@]}" \
    >/dev/null 2>&1 || true
}
trap purge EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  --no-install-recommends "$out"/*.deb >/dev/null
dpkg-query -L "${PACKAGES[@]}" | sort -u >"$out/files"

work=$(mktemp -d)
trap 'purge; rm -rf "$work"' EXIT
cd "$work"
check() { echo "-- $*"; }

check "korrin extracts an archive, starts its program and deletes the archive"
mkdir app
printf '#!/bin/sh\npwd > started.txt\n' >app/start.sh
chmod +x app/start.sh
(cd app && zip -q -r ../app.zip .)
xvfb-run -a -s "-screen 0 1280x1024x24 -extension GLX" env GDK_GL=disable \
  timeout 120 korrin -x "$work/dest" "$work/app.zip" start.sh
for _ in $(seq 50); do [ -s dest/started.txt ] && break; sleep 0.2; done
[ "$(cat dest/started.txt)" = "$work/dest" ] && [ ! -e app.zip ]

check "unz lists, tests and extracts"
unz --version
(cd app && zip -q -r ../again.zip .)
unz -l again.zip | grep -q start.sh
unz -t again.zip
unz -q again.zip -d out
cmp app/start.sh out/start.sh
unz -p again.zip start.sh | cmp - app/start.sh

check "pxw turns a picture grey"
/usr/bin/python3 -c 'from PIL import Image; Image.new("RGB", (4, 3), (255, 0, 0)).save("red.png")'
pxw grey red.png grey.png
/usr/bin/python3 -c 'from PIL import Image; assert Image.open("grey.png").getpixel((0, 0))[:3] == (76, 76, 76)'

check "man renders every page"
pages=$(grep '^/usr/share/man/' "$out/files" | grep '\.gz$')
[ "$(echo "$pages" | wc -l)" -eq 4 ]
for page in $pages; do
  warnings=$(LC_ALL=C man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
  LC_ALL=C man -l "$page" | grep -q '^EXIT STATUS\|^RETURN VALUE'
done

check "bash completes unz's options and pxw's verbs"
completes() { # COMMAND WORD... : what bash-completion offers for the last word
  bash -c 'source /usr/share/bash-completion/bash_completion
           _completion_loader "$1"
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           $(complete -p "$1" | sed "s/.*-F \([^ ]*\) .*/\1/") "$1" "${!#}" "${COMP_WORDS[COMP_CWORD-1]}"
           printf "%s\n" "${COMPREPLY[@]}"' completes "$@"
}
completes unz --ver | grep -qx -- --version
completes pxw fade- | grep -qx fade-color

check "a C program builds against libpixwork-dev and runs"
cp -r "$OLDPWD/tests/consumer" consumer
read -ra flags < <(pkg-config --cflags --libs pixwork)
cc consumer/consumer.c "${flags[@]}" -o consumer-pc
[ "$(./consumer-pc)" = "grey 76 76 76" ]
cmake -S consumer -B consumer-cmake >/dev/null
cmake --build consumer-cmake >/dev/null
[ "$(consumer-cmake/consumer)" = "grey 76 76 76" ]

echo "== Purging"
cd "$OLDPWD"
purge
trap 'rm -rf "$work"' EXIT
left=()
while IFS= read -r f; do
  # A folder others share (/usr/bin) stays; anything of ours must go.
  if [ "$f" != /. ] && { [ -e "$f" ] || [ -L "$f" ]; }; then
    if [ ! -d "$f" ] || ! dpkg-query -S "$f" >/dev/null 2>&1; then left+=("$f"); fi
  fi
done <"$out/files"
if [ ${#left[@]} -gt 0 ]; then
  printf 'left behind: %s\n' "${left[@]}"
  exit 1
fi
states=$(dpkg-query -W -f='${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null | grep -v '^not-installed$' || true)
if [ -n "$states" ]; then
  echo "still known to dpkg:"; dpkg-query -W "${PACKAGES[@]}"; exit 1
fi
echo "packages built, lintian clean, installed, used and purged without a trace"
