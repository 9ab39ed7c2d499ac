#!/usr/bin/env bash
# The speed and memory benchmark: builds the Release program and prints one
# table row per kind of work, each run of the program next to a `cat` of the
# same input. Times are the CPU time (user + system) of the whole process as
# wait4 reports it, medians over the rounds; memory is the peak resident size.
#
#   bench/run.sh [--rounds N] [--rows LIST] [--binary PATH]
#
#   --rounds N     rounds per row (default 5; --rounds 1 for a quick look)
#   --rows LIST    the rows to run, e.g. 1,2 (default 1,2,3,4,5,6,7)
#   --binary PATH  measure this program instead of building build-bench
#
# Every run starts in a scratch folder that holds a copy of its input, so no
# output lands in the source tree. The corpus rows take the test inputs that
# the program converts (exit status 0); the molecule rows take entries that
# the harness generates.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=5
rows=1,2,3,4,5,6,7
binary=
build="build-bench"
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --rows) rows="$2"; shift 2 ;;
    --binary) binary="$2"; shift 2 ;;
    *) echo "usage: bench/run.sh [--rounds N] [--rows LIST] [--binary PATH]" >&2; exit 2 ;;
  esac
done

if [ -z "$binary" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNEX_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target varnex >/dev/null
  binary="$build/src/varnex"
fi
binary=$(readlink -f "$binary")
[ -x "$binary" ] || { echo "bench/run.sh: no program at $binary" >&2; exit 2; }

mkdir -p "$build/bench"
harness="$build/bench/harness"
if [ ! -x "$harness" ] || [ bench/harness.cpp -nt "$harness" ]; then
  "${CXX:-c++}" -std=c++17 -O2 -Wall -Wextra -o "$harness" bench/harness.cpp
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

wanted() { [[ ",$rows," == *",$1,"* ]]; }

# row LABEL DIR [--opt WORD]... FILE...
row() {
  local label="$1" dir="$2"
  shift 2
  "$harness" row --label "$label" --binary "$binary" --dir "$dir" --rounds "$rounds" "$@"
}

# corpus KIND EXT SOURCE_DIR : the corpus row of one reader
corpus() {
  local kind="$1" ext="$2" source="$3" f
  local dir="$scratch/$ext"
  mkdir -p "$dir"
  cp "$source"/*."$ext" "$dir"/
  local files=()
  # Only the inputs that convert; this first pass also warms the caches.
  for f in "$dir"/*."$ext"; do
    f=${f##*/}
    if (cd "$dir" && "$binary" "$f" >/dev/null 2>&1); then files+=("$f"); fi
  done
  row "each corpus $kind (${#files[@]} files)" "$dir" "${files[@]}"
}

# molecule LABEL SHAPE SIZE [OPTION]... : a generated entry
molecule() {
  local label="$1" shape="$2" size="$3"
  local dir="$scratch/$shape$size"
  shift 3
  mkdir -p "$dir"
  "$harness" "$shape" "$size" BNX >"$dir/$shape$size.cif"
  local opts=()
  local o
  for o in "$@"; do opts+=(--opt "$o"); done
  row "$label" "$dir" "${opts[@]}" "$shape$size.cif"
}

# replacing LABEL FILE [OPTION]... : runs that replace the outputs of an
# earlier run of the same words (a first run writes them), on a system
# without /proc
replacing() {
  local label="$1" file="$2"
  local dir="$scratch/replacing"
  shift 2
  mkdir -p "$dir"
  cp "$file" "$dir"/
  file=${file##*/}
  (cd "$dir" && "$binary" "$@" "$file" >/dev/null 2>&1) || true
  local opts=()
  local o
  for o in "$@"; do opts+=(--opt "$o"); done
  row "$label" "$dir" --without-proc "${opts[@]}" "$file"
}

echo "varnex $(git describe --always --dirty 2>/dev/null || echo '?'), $(date -u +%Y-%m-%d), $rounds rounds," \
  "$(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || echo 'unknown CPU')"
echo
echo "| work | varnex / cat | varnex CPU | cat CPU | varnex peak memory | cat peak memory | exit status |"
echo "|---|---|---|---|---|---|---|"
if wanted 1; then corpus "CIF entry" cif tests/data/cif; fi
if wanted 2; then corpus "MOL2 file" mol2 tests/data/mol2; fi
if wanted 3; then molecule "1,001-atom alkane (C333H668)" alkane 333; fi
if wanted 4; then molecule "898-atom ring-rich entry (56 rings, C336H562)" rings 56; fi
if wanted 5; then molecule "9,902-atom alkane (C3300H6602), -np" alkane 3300 -np; fi
if wanted 6; then molecule "8,962-atom ring-rich entry (560 rings, C3360H5602), -np" rings 560 -np; fi
if wanted 7; then replacing "-aa PRO.cif replacing its entry and macro, without /proc" tests/data/cif/PRO.cif -aa; fi
