#!/usr/bin/env bash
# The main job end to end: builds korrin and its unzip library, packs a
# small sample application into an archive, and runs korrin on it, in your
# display or under Xvfb when there is none.  Then it says what was
# extracted and where, that the program ran, and that the archive is gone.
#   scripts/demo.sh [WORK_FOLDER]      (default: ./korrin-demo)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(realpath -m "${1:-korrin-demo}")"
# On a fresh machine this installs packages and builds for some minutes:
# both show what they are doing.
echo "Building korrin (packages first where missing)"
"$root/scripts/build.sh" release
korrin="$root/build/release/bin/korrin"

rm -rf "$work"
mkdir -p "$work/sample/data"
cd "$work/sample"
printf 'Sample application for the korrin demo.\n' > readme.txt
printf 'id,value\n1,10\n2,20\n3,30\n' > data/numbers.csv
printf 'A file with a Thai name.\n' > "$(printf '\xe0\xb8\x97\xe0\xb8\x94\xe0\xb8\xaa\xe0\xb8\xad\xe0\xb8\x9a').txt"
cat > start.sh <<'SCRIPT'
#!/bin/sh
# The sample application: it notes where and when it was started.
echo "sample application started in $(pwd) at $(date '+%Y-%m-%d %H:%M:%S')" > started.txt
SCRIPT
chmod +x start.sh
zip -q -r "$work/sample.zip" .
cd "$work"
echo "archive: $work/sample.zip ($(stat -c %s sample.zip) bytes, $(unzip -Z1 sample.zip | wc -l) entries)"

dest="$work/installed"
echo "running: korrin -x $dest $work/sample.zip start.sh"
status=0
if [ -n "${DISPLAY:-}" ]; then
  "$korrin" -x "$dest" "$work/sample.zip" start.sh || status=$?
else
  echo "(no display: running under Xvfb)"
  xvfb-run -a "$korrin" -x "$dest" "$work/sample.zip" start.sh || status=$?
fi
echo "korrin exit status: $status"

for _ in $(seq 50); do [ -s "$dest/started.txt" ] && break; sleep 0.1; done
echo "extracted into $dest:"
(cd "$dest" && find . -type f ! -name started.txt | sort | sed 's|^\./|  |')
if [ -s "$dest/started.txt" ]; then
  echo "the program ran: $(cat "$dest/started.txt")"
else
  echo "the program did not run"
  status=1
fi
if [ -e "$work/sample.zip" ]; then
  echo "the archive is still there: $work/sample.zip"
  status=1
else
  echo "the archive is gone: $work/sample.zip was deleted"
fi
exit "$status"
