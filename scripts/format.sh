#!/usr/bin/env bash
# Formats, by .clang-format, the C and C++ files changed since REV (the
# last commit by default), the uncommitted ones included; with --check,
# changes nothing and fails when any tracked file is not so formatted.
#   scripts/format.sh [REV | --check]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang-format
if [ "${1:-}" = --check ]; then
  git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror --style=file
  exit
fi
rev=${1:-HEAD}
mapfile -t files < <({ git diff --name-only --diff-filter=d "$rev" --; git ls-files --others --exclude-standard; } |
                     grep -E '\.(c|cpp|h)$' | sort -u)
[ ${#files[@]} -eq 0 ] && exit 0
clang-format -i --style=file "${files[@]}"
printf 'formatted %s\n' "${files[@]}"
