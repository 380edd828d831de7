#!/usr/bin/env bash
# LH5 codec benchmark, side by side with the LHA tools, on a corpus made on the
# spot: text (licence and documentation texts), binaries (/usr/bin) and random
# bytes. For each input it prints
#   - our packed size (the -lh5- bits, without the 4-byte size field) against
#     the standard archiver's (jlha, method -lh5-; jlha stores data that does
#     not shrink as -lh0-, and then its size is the input's),
#   - our encoding speed against jlha's (a JVM: its wall time is shown whole
#     and less the start-up time of the JVM, measured on a 1-byte file),
#   - our decoding speed against lhasa extracting our stream (wrapped in an
#     .lzh member), and lhasa's CRC check of it,
#   - instructions per output byte under callgrind: of lh5::Decode alone, and
#     of the whole `lhasa p` process (which also computes the CRC).
# Our speeds are shown by processor time and by wall time: on a busy machine
# the processor time is the steadier figure.
# Runs from the repository root after scripts/install-deps.sh; a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/lh5_common.sh
require_tools lh5_bench.sh jlha lhasa valgrind cmake
build_lh5_bench

work=$(mktemp -d /tmp/lh5_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
corpus_size=${LH5_BENCH_BYTES:-4000000}

make_lh5_corpus "$work" "$corpus_size"

# Seconds of a command, the best of $1 runs by bash's own timer: wall time and
# processor time (user and system, all threads) as two words.
best_time() {
  local runs=$1 wall="" cpu="" t
  shift
  for ((i = 0; i < runs; i++)); do
    t=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
    read -r w u s <<<"$t"
    c=$(awk -v u="$u" -v s="$s" 'BEGIN{print u + s}')
    if [ -z "$wall" ] || awk "BEGIN{exit !($w < $wall)}"; then wall=$w; fi
    if [ -z "$cpu" ] || awk "BEGIN{exit !($c < $cpu)}"; then cpu=$c; fi
  done
  echo "$wall $cpu"
}
mbps() { awk -v b="$1" -v s="$2" 'BEGIN{ if (s <= 0) print "inf"; else printf "%.1f", b / 1e6 / s }'; }

# Instructions counted by callgrind (the "Collected" total of its summary).
instructions() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
  awk '/Collected :/ { print $NF }'; }

# The JVM's start-up, taken off jlha's times in the second column.
printf 'x' >"$work/tiny"
read -r jvm_start jvm_cpu < <(cd "$work" && best_time 2 sh -c 'rm -f tiny.lzh; jlha ao5q tiny.lzh tiny')

echo "LH5 benchmark: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg);" \
  "JVM start-up for jlha ${jvm_start}s wall, ${jvm_cpu}s processor"

for input in text binary random; do
  file=$work/$input
  size=$(stat -c %s "$file")
  echo
  echo "== $input: $size bytes"

  "$bench" encode "$file" "$work/$input.lh5"
  ours=$(( $(stat -c %s "$work/$input.lh5") - 4 ))

  read -r jlha_wall jlha_cpu < <(cd "$work" && best_time 2 sh -c "rm -f j$input.lzh; jlha ao5q j$input.lzh $input")
  read -r jlha_packed jlha_method < <(lhasa v "$work/j$input.lzh" | awk -v n="$input" '$NF == n { print $(NF-8), $(NF-5) }')
  jlha_net=$(awk -v a="$jlha_wall" -v b="$jvm_start" 'BEGIN{ d = a - b; print (d > 0 ? d : 0) }')
  printf '%-9s ours %d (%.2f%%)   jlha %s %s   ours/jlha %.4f\n' size "$ours" \
    "$(awk -v a="$ours" -v b="$size" 'BEGIN{print 100*a/b}')" "$jlha_method" "$jlha_packed" \
    "$(awk -v a="$ours" -v b="$jlha_packed" 'BEGIN{print a/b}')"

  read -r enc_cpu enc_wall dec_cpu dec_wall < <("$bench" --seconds 1 "$file" | awk 'NR == 2 { print $5, $6, $7, $8 }')
  printf '%-9s ours %s MB/s cpu, %s wall   jlha %s MB/s cpu, %s wall, %s wall less JVM start-up\n' \
    encode "$enc_cpu" "$enc_wall" "$(mbps "$size" "$jlha_cpu")" "$(mbps "$size" "$jlha_wall")" \
    "$(mbps "$size" "$jlha_net")"

  "$bench" wrap "$file" "$work/$input.lzh"
  read -r lhasa_wall lhasa_cpu < <(best_time 3 lhasa p "$work/$input.lzh")
  printf '%-9s ours %s MB/s cpu, %s wall   lhasa p %s MB/s cpu, %s wall\n' decode "$dec_cpu" \
    "$dec_wall" "$(mbps "$size" "$lhasa_cpu")" "$(mbps "$size" "$lhasa_wall")"

  ours_ir=$(instructions --toggle-collect='lh5::Decode*' "$bench" decode "$work/$input.lh5")
  lhasa_ir=$(instructions lhasa p "$work/$input.lzh")
  printf '%-9s ours lh5::Decode %.2f   lhasa p %.2f (whole process)\n' instr/B \
    "$(awk -v a="$ours_ir" -v b="$size" 'BEGIN{print a/b}')" "$(awk -v a="$lhasa_ir" -v b="$size" 'BEGIN{print a/b}')"

  if lhasa t "$work/$input.lzh" 2>&1 | grep -q "$input.*Tested"; then check="CRC accepted"; else check="FAILED"; fi
  mkdir -p "$work/x" && lhasa xqfw="$work/x" "$work/$input.lzh" && cmp -s "$work/x/$input" "$file" &&
    check="$check, extracts byte for byte" || check="$check, extraction FAILED"
  printf '%-9s %s\n' "lhasa t" "$check"
done
