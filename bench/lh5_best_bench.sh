#!/usr/bin/env bash
# The encoder's two efforts side by side on the LH5 benchmark corpus
# (bench/lh5_common.sh), against the standard archiver (jlha, method -lh5-),
# as a Markdown report on standard output:
#   - per file and in total, the packed size of jlha, of our default and of
#     our best effort (the -lh5- bits, without headers), and our sizes as a
#     ratio of jlha's; jlha stores data that does not shrink as -lh0-, and
#     then its size is the input's;
#   - our encoding speed in each effort, by processor time (all threads) and
#     by wall time, from the same run.
# Both efforts' streams are decoded back and compared with the input.
# Runs from the repository root after scripts/install-deps.sh; a few minutes.
# LH5_BENCH_BYTES sets the size of the text and binary files (4000000).
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lh5_common.sh
require_tools lh5_best_bench.sh jlha lhasa cmake
build_lh5_bench

work=$(mktemp -d /tmp/lh5_best_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
make_lh5_corpus "$work" "${LH5_BENCH_BYTES:-4000000}"
files=(text binary random)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ printf "%.4f", a / b }'; }

echo "# LH5 encoder: default and best effort against jlha -lh5-"
echo
echo "$(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)."
echo "Sizes are the packed bits without headers; speeds are MB of input a second,"
echo "by processor time (all threads) and by wall time."
echo
echo "| file | size | jlha | default | default/jlha | best | best/jlha | default MB/s cpu, wall | best MB/s cpu, wall |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"

declare -A jlha_size jlha_method
for input in "${files[@]}"; do
  (cd "$work" && rm -f "j$input.lzh" && jlha ao5q "j$input.lzh" "$input")
  read -r packed method < <(lhasa v "$work/j$input.lzh" | awk -v n="$input" '$NF == n { print $(NF-8), $(NF-5) }')
  jlha_size[$input]=$packed
  jlha_method[$input]=$method
done

sum_size=0 sum_jlha=0 sum_default=0 sum_best=0 lh5_jlha=0 lh5_default=0 lh5_best=0
status=0
while read -r name size default best d_cpu d_wall b_cpu b_wall failed; do
  if [ -n "${failed:-}" ]; then status=1; fi
  j=${jlha_size[$name]}
  printf '| %s | %d | %d (%s) | %d | %s | %d | %s | %s, %s | %s, %s |\n' "$name" "$size" "$j" \
    "${jlha_method[$name]}" "$default" "$(ratio "$default" "$j")" "$best" "$(ratio "$best" "$j")" \
    "$d_cpu" "$d_wall" "$b_cpu" "$b_wall"
  sum_size=$((sum_size + size)) sum_jlha=$((sum_jlha + j))
  sum_default=$((sum_default + default)) sum_best=$((sum_best + best))
  if [ "${jlha_method[$name]}" = "-lh5-" ]; then
    lh5_jlha=$((lh5_jlha + j)) lh5_default=$((lh5_default + default)) lh5_best=$((lh5_best + best))
  fi
done < <("$bench" efforts --seconds "${LH5_BENCH_SECONDS:-2}" "${files[@]/#/$work/}")
printf '| **total** | %d | %d | %d | %s | %d | %s | | |\n' "$sum_size" "$sum_jlha" "$sum_default" \
  "$(ratio "$sum_default" "$sum_jlha")" "$sum_best" "$(ratio "$sum_best" "$sum_jlha")"
printf '| **total where jlha used -lh5-** | | %d | %d | %s | %d | %s | | |\n' "$lh5_jlha" \
  "$lh5_default" "$(ratio "$lh5_default" "$lh5_jlha")" "$lh5_best" "$(ratio "$lh5_best" "$lh5_jlha")"
if [ "$status" -ne 0 ]; then
  echo
  echo "**A round trip FAILED.**"
fi
exit "$status"
