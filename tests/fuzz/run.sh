#!/usr/bin/env bash
# Builds the fuzz targets with clang and the sanitizers and runs each for a
# bounded time, seeded from the test files: the two readers, then the whole
# conversion with its written entry checked. Fails on any finding.
#   tests/fuzz/run.sh [SECONDS_PER_READER [SECONDS_FOR_CONVERSION]]
#   (defaults 60 and 90)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-60}"
convert_seconds="${2:-90}"
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNEX_FUZZ=ON -DVARNEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target fuzz_mol2 fuzz_cif fuzz_convert

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fuzz() {  # target corpus seconds seed-folder
  mkdir -p "$2" "$build/findings-$1"
  "$build/tests/fuzz/fuzz_$1" -max_total_time="$3" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings-$1/" "$2" "$4"
}

for target in mol2 cif; do
  echo "fuzzing the $target reader for $seconds seconds"
  fuzz "$target" "$build/corpus-$target" "$seconds" "tests/data/$target"
done

# The conversion target reads two option bytes before the file (the comment
# of fuzz_convert.cpp gives their meaning). Each test input is a seed under
# no option, each overlap mode, "-np" alone, with "-aa" and with "-nc",
# "-sc -nic", and three pairs of backbone ends (atoms 1 and 2 alone, 2 and 3
# with "-nc", 3 and 1 with "-n").
seeds="$build/seeds-convert"
rm -rf "$seeds"
mkdir -p "$seeds"
for file in tests/data/cif/*.cif tests/data/mol2/*.mol2; do
  format=0
  [[ $file == *.mol2 ]] && format=128
  for options in "0 0" "1 0" "2 0" "3 0" "4 0" "8 0" "9 0" "12 0" "48 0" "0 33" "4 50" "2 19"; do
    read -r flags ends <<<"$options"
    seed="$seeds/$(basename "$file")-$flags-$ends"
    # shellcheck disable=SC2059
    printf "\\x$(printf %02x $((format | flags)))\\x$(printf %02x "$ends")" >"$seed"
    cat "$file" >>"$seed"
  done
done
echo "fuzzing the whole conversion for $convert_seconds seconds"
fuzz convert "$build/corpus-convert" "$convert_seconds" "$seeds"
