#!/usr/bin/env bash
# Builds the release preset and runs every test.
#   scripts/test.sh [release|asan|tsan]   (tsan: the unzip library's tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-release}"
scripts/build.sh "$preset"
ctest --preset "$preset" -j"$(nproc)"
