#!/usr/bin/env bash
# Makes 32-bit Wine work, for running the 32-bit Windows programs and their
# tests.  Idempotent: does only what is missing.
#
#  - Debian's wine32:i386 (with the i386 architecture added to dpkg).
#  - Where the kernel cannot run i386 code itself (some x86_64 virtual
#    machines), qemu-user from bookworm-backports, registered in
#    binfmt_misc for i386 executables and shared objects.  bookworm's own
#    qemu 7.2 does not honour MAP_FIXED_NOREPLACE, and Wine's address-space
#    reservation then takes tens of thousands of failing mmap calls: wineboot
#    seems to hang.  Only qemu-user comes from backports (its own sources
#    file, on the mirror apt already uses); nothing else of the system's apt
#    configuration changes.  On a machine that runs i386 code natively none
#    of this is done.
#
#   scripts/setup-wine32.sh
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
apt_get() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# A 45-byte static i386 program that exits 0: whether the kernel (natively or
# through a registered emulator) runs i386 code.
runs_i386() {
  local probe
  probe=$(mktemp)
  # ELF header and one program header loading the file at 0x08048000; the
  # code is mov eax,1; xor ebx,ebx; int 0x80 (exit(0)).
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
  chmod +x "$probe"
  local status=0
  "$probe" 2>/dev/null || status=$?
  rm -f "$probe"
  return "$status"
}

# qemu 10's i386 emulator, or nothing.
qemu_i386() {
  local q=/usr/bin/qemu-i386
  [ -x "$q" ] && "$q" --version 2>/dev/null | grep -Eq 'version ([1-9][0-9]+)\.' && echo "$q"
}

binfmt=/proc/sys/fs/binfmt_misc
register_qemu() {
  local qemu=$1
  [ -e "$binfmt/register" ] || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
  # A registration that already uses qemu 10 stays.
  for entry in "$binfmt"/*; do
    [ -f "$entry" ] && grep -qx "interpreter $qemu" "$entry" 2>/dev/null &&
      grep -q '7f454c460101010000000000000000000200' "$entry" && return 0
  done
  [ -e "$binfmt/qemu-i386" ] && echo -1 | $sudo tee "$binfmt/qemu-i386" >/dev/null
  # i386 ELF, types 2 and 3 (executables and shared objects); F keeps the
  # emulator open, so it works in any mount namespace, P passes argv[0].
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':FP' |
    $sudo tee "$binfmt/register" >/dev/null
}

install_qemu_from_backports() {
  local list=/etc/apt/sources.list.d/korrin-bookworm-backports.sources
  if [ ! -f "$list" ]; then
    local mirror
    mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
             grep -oE '(URIs:|deb) +https?://[^ ]+/debian/?( |$)' | awk '{print $2}' | head -n 1 || true)
    mirror=${mirror:-http://deb.debian.org/debian}
    printf 'Types: deb\nURIs: %s\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$mirror" | $sudo tee "$list" >/dev/null
  fi
  echo "Installing qemu-user from bookworm-backports (32-bit programs run through it here)"
  apt_get update -qq
  # qemu-user alone from backports: its dependencies come from bookworm.
  local before after
  before=$(dpkg-query -W -f='${Package} ${Version}\n' | sort)
  apt_get install -y -qq --no-install-recommends qemu-user/bookworm-backports >/dev/null
  after=$(dpkg-query -W -f='${Package} ${Version}\n' | sort)
  local upgraded
  upgraded=$(comm -13 <(echo "$before") <(echo "$after") | grep -v '^qemu-user ' |
             while read -r p v; do echo "$before" | grep -q "^$p " && echo "$p $v"; done || true)
  [ -z "$upgraded" ] || { echo "setup-wine32: installing qemu-user upgraded other packages: $upgraded" >&2; exit 1; }
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  apt_get update -qq
fi
if ! installed wine32:i386; then
  echo "Installing: wine32:i386"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends wine32:i386 wine64 >/dev/null
fi

runs_i386 && exit 0
qemu=$(qemu_i386 || true)
if [ -z "$qemu" ]; then
  install_qemu_from_backports
  qemu=$(qemu_i386) || { echo "setup-wine32: qemu-user 10 was not installed" >&2; exit 1; }
fi
register_qemu "$qemu"
runs_i386 || { echo "setup-wine32: i386 programs still do not run through $qemu" >&2; exit 1; }
