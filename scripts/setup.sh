#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need, and
# any named on the command line, and generates the Thai locale the caption
# and Wine tests use.  Idempotent: does only what is missing and says
# nothing otherwise.  Waits for another apt that holds dpkg's lock.
#   scripts/setup.sh [PACKAGE...]
set -euo pipefail

# clang and its sanitizer and libFuzzer run times both at Debian's default
# version: the fuzz preset compiles with that `clang`.
PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev libpng-dev
  libgtk-3-dev fonts-thai-tlwg xdg-utils locales
  zlib1g-dev libdeflate-dev libisal-dev libbz2-dev liblzma-dev libzstd-dev libssl-dev
  xvfb xauth xdotool x11-apps imagemagick
  zip unzip 7zip libarchive-tools zstd xz-utils shellcheck strace
  python3 python3-pil
  scdoc man-db
  "$@"
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# One dpkg-query for all of them: every build starts here, so the check
# that finds nothing missing should cost nothing.
mapfile -t installed < <(dpkg-query -W -f='${db:Status-Status} ${Package}:${Architecture} ${Package}\n' \
                           "${PACKAGES[@]}" 2>/dev/null | awk '$1 == "installed" { print $2; print $3 }')
missing=()
for p in "${PACKAGES[@]}"; do
  [[ " ${installed[*]} " == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# (grep without -q: an early exit would break locale's pipe under pipefail)
if ! locale -a | grep -ix 'th_TH\.utf-\?8' >/dev/null; then
  echo "Generating the locale th_TH.UTF-8"
  grep -qx 'th_TH.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null ||
    echo 'th_TH.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
