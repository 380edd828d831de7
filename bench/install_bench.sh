#!/usr/bin/env bash
# Benchmark of the install engine (not a test): installs a large synthetic data
# file (about 2,000 entries, 50 MB) and the sample library onto a real temp
# folder, and compares the time beyond the message pumps with `lhasa x` of the
# very same LH5 streams. It also sets the processor time of pumps that wait for
# messages beside that of pumps that poll for their 5 ms, and times
# `kvlpack stage` of the same data. Prints the figures; exits non-zero only
# when a step fails to run.
#   bash bench/install_bench.sh [BUILD_DIR]     (default build/native)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
work=${KVL_BENCH_DIR:-$(mktemp -d /tmp/kvl-install-bench.XXXXXX)}
entries=${KVL_BENCH_ENTRIES:-2000}
megabytes=${KVL_BENCH_MB:-50}

if [ ! -x "$build/bench/install_bench" ] || [ ! -x "$build/tools/kvlpack" ]; then
  cmake --preset native -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target install_bench kvlpack
fi
bench="$build/bench/install_bench"
for tool in lhasa /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "install_bench: needs $tool" >&2; exit 1; }
done

# Elapsed and processor seconds and peak memory of one command.
measure() {  # OUT_FILE COMMAND...
  local out=$1; shift
  /usr/bin/time -f 'elapsed=%e user=%U sys=%S maxrss_kb=%M' -o "$out" "$@"
}
field() { sed -n "s/.*\b$2=\([0-9.]*\).*/\1/p" "$1" | tail -1; }

run_case() {  # NAME DATA PRODUCT VERSION
  local name=$1 data=$2 product=$3 version=$4 dir="$work/$1"
  mkdir -p "$dir"
  echo "== $name"
  measure "$dir/real.time" "$bench" install "$data" "$dir" --product "$product" \
    --version "$version" | tee "$dir/real.txt"
  measure "$dir/instant.time" "$bench" install "$data" "$dir" --product "$product" \
    --version "$version" --instant-pumps >"$dir/instant.txt"
  grep -E 'processor time|beyond' "$dir/instant.txt" | sed 's/^install:/engine alone:/'
  measure "$dir/polling.time" "$bench" install "$data" "$dir" --product "$product" \
    --version "$version" --polling-pumps >"$dir/polling.txt"
  rm -rf "$dir/staged" && mkdir -p "$dir/staged/C"
  measure "$dir/stage.time" "$build/tools/kvlpack" stage "$data" "$dir/staged" \
    --product "$product" --version "$version" >/dev/null
  awk -F'[= ]' -v name="pumps that wait" '{printf "%s: %.3f s elapsed, %.3f s processor\n", name, $2, $4 + $6}' "$dir/real.time"
  awk -F'[= ]' -v name="pumps that poll" '{printf "%s: %.3f s elapsed, %.3f s processor\n", name, $2, $4 + $6}' "$dir/polling.time"
  awk -F'[= ]' -v name="kvlpack stage" '{printf "%s: %.3f s elapsed, %.3f s processor\n", name, $2, $4 + $6}' "$dir/stage.time"
  "$bench" lzh "$data" "$dir/same.lzh" --product "$product" --version "$version" >/dev/null
  rm -rf "$dir/lhasa" && mkdir -p "$dir/lhasa"
  (cd "$dir/lhasa" && measure "$dir/lhasa.time" lhasa xq "$dir/same.lzh")

  local beyond engine_cpu lhasa_s lhasa_cpu rss data_bytes largest
  beyond=$(field "$dir/real.txt" beyond_pumps_s)
  engine_cpu=$(sed -n 's/.*processor time \([0-9.]*\) s.*/\1/p' "$dir/instant.txt")
  lhasa_s=$(field "$dir/lhasa.time" elapsed)
  lhasa_cpu=$(awk -F'[= ]' '{print $4 + $6}' "$dir/lhasa.time")
  rss=$(field "$dir/real.time" maxrss_kb)
  data_bytes=$(field "$dir/real.txt" data_file_bytes)
  largest=$(field "$dir/real.txt" largest_entry_bytes)
  awk -v b="$beyond" -v ec="$engine_cpu" -v l="$lhasa_s" -v lc="$lhasa_cpu" \
      -v rss="$rss" -v d="$data_bytes" -v big="$largest" -v base="$baseline_kb" 'BEGIN {
    printf "lhasa x of the same streams: %.3f s elapsed, %.3f s processor\n", l, lc
    printf "ratio beyond pumps / lhasa x: %.2f (elapsed), %.2f (processor); target <= 1.5\n",
           (l > 0 ? b / l : 0), (lc > 0 ? ec / lc : 0)
    bound = (d + big) / 1024 + base
    printf "peak memory %.1f MB; data file + largest entry + empty-run baseline %.1f MB (%s)\n",
           rss / 1024, bound / 1024, (rss <= bound + 1024 ? "within" : "ABOVE")
  }'
}

echo "work folder: $work"
# The constant: a run over a data file with an empty listing.
printf '' >"$work/empty.manifest"
"$build/tools/kvlpack" create "$work/empty.manifest" "$work/empty.dat" >/dev/null
mkdir -p "$work/empty"
measure "$work/empty.time" "$bench" install "$work/empty.dat" "$work/empty" >/dev/null
baseline_kb=$(field "$work/empty.time" maxrss_kb)
echo "empty run: peak memory $((baseline_kb / 1024)) MB (the constant)"

if [ ! -f "$work/synthetic.dat" ]; then
  "$bench" synthetic "$work/synthetic.dat" --entries "$entries" --mb "$megabytes"
fi
run_case synthetic "$work/synthetic.dat" delphi 5

if [ -f examples/sample/kvlgrid.manifest ]; then
  "$build/tools/kvlpack" create examples/sample/kvlgrid.manifest "$work/sample.dat" >/dev/null
  run_case sample "$work/sample.dat" delphi 5
fi
[ -n "${KVL_BENCH_DIR:-}" ] || rm -rf "$work"
