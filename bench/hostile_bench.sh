#!/usr/bin/env bash
# Benchmark of kvlpack against hostile inputs (not a test): peak memory and wall
# time of `stage`, `plan` and `verify` on a listing that decodes to 64 Mi line
# breaks, on an entry of under a kilobyte that decodes to 2 GiB, on a registry
# nested 200,000 keys deep, and of `stage` of 2,000 and 8,000 files into one
# folder. With a second build folder (another checkout's `native` build), the
# same runs of its kvlpack are printed beside ours, as before/after figures.
#   bash bench/hostile_bench.sh [BUILD_DIR] [OTHER_BUILD_DIR]   (default build/native)
# Needs about 6 GB of memory and 5 GB of disk in the work folder.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
other=${2:-}
work=${KVL_BENCH_DIR:-$(mktemp -d /tmp/kvl-hostile-bench.XXXXXX)}

if [ ! -x "$build/bench/hostile_inputs" ] || [ ! -x "$build/tools/kvlpack" ]; then
  cmake --preset native -B "$build" >/dev/null
  cmake --build "$build" -j2 --target hostile_inputs kvlpack || exit 1
fi
command -v /usr/bin/time >/dev/null || { echo "hostile_bench: needs /usr/bin/time" >&2; exit 1; }

"$build/bench/hostile_inputs" "$work" >/dev/null || exit 1
printf '%-34s %-8s %10s %12s %7s\n' case build wall_s peak_rss_mb status

# One run: wall time, peak resident memory and exit status (a crash shows as
# its signal's status).
run() {  # CASE LABEL KVLPACK ARGS...
  local name=$1 label=$2 kvlpack=$3; shift 3
  local stage="$work/stage-$label"
  rm -rf "$stage"
  mkdir -p "$stage"
  local args=()
  for arg in "$@"; do args+=("${arg//@STAGE@/$stage}"); done
  [ "$name" = "stage deep registry" ] && cp "$work/deep.reg" "$stage/registry.reg"
  /usr/bin/time -f '%e %M %x' -o "$work/time" "$kvlpack" "${args[@]}" >"$work/out" 2>&1
  # A failed command's first line says so; the figures are on the last.
  read -r wall rss status < <(tail -1 "$work/time")
  printf '%-34s %-8s %10s %12s %7s\n' "$name" "$label" "$wall" "$((rss / 1024))" "$status"
  rm -rf "$stage"
}

cases() {  # LABEL KVLPACK
  local label=$1 k=$2
  local opts=(--product delphi --version 5 --install-dir 'C:\KVL')
  run "stage listing bomb" "$label" "$k" stage "$work/listing-bomb.dat" @STAGE@ "${opts[@]}"
  run "stage entry bomb" "$label" "$k" stage "$work/entry-bomb.dat" @STAGE@ "${opts[@]}"
  run "plan entry bomb" "$label" "$k" plan "$work/entry-bomb.dat" "${opts[@]}"
  run "verify entry bomb" "$label" "$k" verify "$work/entry-bomb.dat"
  run "stage deep registry" "$label" "$k" stage "$work/many-2000.dat" @STAGE@ "${opts[@]}"
  run "stage 2000 files in one folder" "$label" "$k" stage "$work/many-2000.dat" @STAGE@ "${opts[@]}"
  run "stage 8000 files in one folder" "$label" "$k" stage "$work/many-8000.dat" @STAGE@ "${opts[@]}"
}

[ -n "$other" ] && cases other "$other/tools/kvlpack"
cases this "$build/tools/kvlpack"
rm -rf "$work"
