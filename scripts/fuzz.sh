#!/usr/bin/env bash
# Runs each fuzz target for N seconds (default 60) from its seed corpus, with
# the extra libFuzzer flags of fuzz/<target>.options when there is one (later
# flags win).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shopt -s nullglob
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  seeds=fuzz/corpus/${name%_fuzz}
  work=$(mktemp -d)
  [ -d "$seeds" ] && cp -r "$seeds"/. "$work"/
  options=()
  [ -f "fuzz/$name.options" ] && read -r -a options <"fuzz/$name.options"
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=1024 "${options[@]}" -print_final_stats=0 \
    "$work" 2>&1 | tail -2
  rm -rf "$work"
done
