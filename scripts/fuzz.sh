#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its corpus.
#   scripts/fuzz.sh [RUNS]           RUNS inputs per target (default 20000);
#                                     people run long ones by hand.
#   scripts/fuzz.sh --seconds N      N seconds per target: what CI runs, so
#                                     that its time does not depend on how
#                                     fast each harness is.
# New inputs the fuzzer finds go to build/fuzz/found/TARGET; copy the
# interesting ones into tests/fuzz/corpus/TARGET to keep them.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --seconds ]; then
  budget=(-max_total_time="${2:?--seconds needs a number}")
  what="${2} s"
else
  budget=(-runs="${1:-20000}")
  what="${1:-20000} runs"
fi
scripts/setup.sh
cmake --preset fuzz >/dev/null
targets=(zip_directory_fuzz picture_fuzz unzip_fuzz unzip_stream_fuzz deflate64_fuzz winzip_aes_fuzz xz_fuzz bzip2_blocks_fuzz)
cmake --build --preset fuzz --target "${targets[@]}" -- -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
for t in "${targets[@]}"; do
  name="${t%_fuzz}"
  found="build/fuzz/found/$name"
  mkdir -p "$found"
  # An LZMA entry gets the dictionary its header asks for, up to the size
  # it declares (as 7-Zip gives it), and xz and zstd entries theirs, up to
  # the decoders' 4 GiB limit: reserved in one block and touched only as
  # output comes.  That one allocation may pass the default 2 GiB; what is
  # resident is still held to 2 GiB.  The xz fuzzer lowers the limit.
  limits=(-rss_limit_mb=2048)
  case $t in unzip_fuzz | unzip_stream_fuzz) limits+=(-malloc_limit_mb=4200) ;; esac
  echo "fuzzing $name: $what"
  "build/fuzz/bin/$t" "${budget[@]}" "${limits[@]}" -max_len=70000 -timeout=10 -print_final_stats=1 \
    "$found" "tests/fuzz/corpus/$name" 2>&1 | tail -n 12
done
