#!/usr/bin/env bash
# Builds the reader fuzz targets with clang and the sanitizers and runs each
# for a bounded time, seeded from the test files. Fails on any finding.
#   tests/fuzz/run.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNEX_FUZZ=ON -DVARNEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target fuzz_mol2 fuzz_cif

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in mol2 cif; do
  corpus="$build/corpus-$target"
  mkdir -p "$corpus" "$build/findings-$target"
  echo "fuzzing the $target reader for $seconds seconds"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings-$target/" \
    "$corpus" "tests/data/$target"
done
