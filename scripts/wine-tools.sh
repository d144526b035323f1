# Sourced by the Windows scripts: where Wine's programs are.
#   wine_tool NAME VARIABLE   prints NAME's path: from PATH, else Debian's
#                             (its wine32 and wine64 packages keep them in
#                             /usr/lib/wine; that wineserver is the 64-bit
#                             one, which serves both); fails naming VARIABLE,
#                             which the caller lets override it.
# shellcheck shell=bash
wine_tool() {
  command -v "$1" || { [ -x "/usr/lib/wine/$1" ] && echo "/usr/lib/wine/$1"; } ||
    { echo "$(basename "$0"): $1 not found; set $2" >&2; return 1; }
}
