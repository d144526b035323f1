#!/usr/bin/env bash
# The pixwork demo: builds everything and runs pxwdemo,
# which writes its pictures to ./pixwork-demo (or the folder given).
#   scripts/pixwork-demo.sh [OUTPUT_FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-pixwork-demo}")"
"$root/scripts/build.sh" release
"$root/build/release/bin/pxwdemo" "$out"
