#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need, and
# any named on the command line.  Idempotent: installs only what is missing
# and says nothing otherwise.
#   scripts/setup.sh [PACKAGE...]
set -euo pipefail

# clang and its sanitizer and libFuzzer run times both at Debian's default
# version: the fuzz preset compiles with that `clang`.
PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev libpng-dev
  libgtk-3-dev fonts-thai-tlwg xdg-utils
  zlib1g-dev libdeflate-dev libbz2-dev liblzma-dev libzstd-dev libssl-dev
  xvfb xauth xdotool x11-apps imagemagick
  zip unzip 7zip libarchive-tools zstd
  python3 python3-pil
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
