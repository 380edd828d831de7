#!/usr/bin/env bash
# The vendor's tool against the other LHA programs, side by side in one run
# (not a test; prints figures):
#   - decoding, file to file: `kvlpack lh5-decode` of a raw stream against
#     `lhasa x`, `bsdtar -x` and `7zz x` extracting the very same bits wrapped
#     as an .lzh member; each output is compared with the original;
#   - encoding: `kvlpack lh5-encode` against the standard archiver (jlha, a
#     JVM; "warm" is its time less the JVM's start-up, measured on a 1-byte
#     file). Ours is given per core too: bytes per second of processor time.
#     Last, for each kind, the rates of the 21 MB that the 24 MB input adds to
#     the 3 MB one: jlha's JIT-compiled steady state against ours.
# Inputs: text (licences and documentation) and binaries (/usr/bin and
# libraries), 3 MB and 24 MB each. Times are the best of several runs; on a
# busy machine processor time is the steadier figure.
# The decoders run in rounds, each round one run of each program in turn, so
# that a change in the machine's load falls on all of them alike; the last
# column gives bsdtar's processor time over each program's.
#   bash bench/tool_bench.sh [BUILD_DIR]    (default build/native)
# KVL_BENCH_BASELINE=PATH adds another kvlpack (an earlier build, say) to the
# decoders; KVL_BENCH_DECODE_ONLY=1 leaves the encoders out.
# Needs lhasa and jlha (scripts/install-deps.sh), and bsdtar and 7zz, which
# this script installs when missing (Debian's libarchive-tools and 7zip).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
runs=${KVL_BENCH_RUNS:-5}

missing=()
command -v bsdtar >/dev/null || missing+=(libarchive-tools)
command -v 7zz >/dev/null || missing+=(7zip)
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
for tool in lhasa jlha bsdtar 7zz; do
  command -v "$tool" >/dev/null || { echo "tool_bench: $tool is missing" >&2; exit 1; }
done
[ -f "$build/CMakeCache.txt" ] || cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kvlpack lh5_bench >/dev/null
kvlpack=$PWD/$build/tools/kvlpack
wrap=$PWD/$build/bench/lh5_bench

work=$(mktemp -d /tmp/kvl-tool-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The corpora, once: at most 24 MB of each (head ends the pipe early: its
# status is ignored).
find /usr/share/common-licenses /usr/share/doc -type f \( -name copyright -o -name '*.txt' \
  -o -name 'README*' -o -name NEWS -o -name changelog \) ! -name '*.gz' 2>/dev/null |
  LC_ALL=C sort | xargs -d '\n' cat 2>/dev/null | head -c 24000000 >"$work/text.all" || true
find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +8k 2>/dev/null |
  LC_ALL=C sort | xargs -d '\n' cat 2>/dev/null | head -c 24000000 >"$work/binary.all" || true

# Exactly SIZE bytes of a corpus, repeated as often as needed: sized SIZE CORPUS OUT.
sized() {
  : >"$3"
  while [ "$(stat -c %s "$3")" -lt "$1" ]; do cat "$2" >>"$3"; done
  truncate -s "$1" "$3"
}

# Wall and processor seconds (user + system) of one run of a command, run in
# the current folder: "wall cpu". Where perf can count them, both come from
# perf stat (the processor time is the scheduler's task-clock, to the
# nanosecond); else from the shell, whose processor time the kernel may keep
# only to the tick (4 ms), a tenth of a short run.
if perf stat -x, -e task-clock,duration_time true >/dev/null 2>&1; then
  timed() {
    perf stat -x, -e task-clock,duration_time -o "$work/perf-stat" "$@" >/dev/null 2>&1 || true
    awk -F, '$3 == "task-clock" { c = $1 / 1000 } $3 == "duration_time" { w = $1 / 1e9 }
      END { print w, c }' "$work/perf-stat"
  }
else
  timed() {
    local t w u s
    t=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
    read -r w u s <<<"$t"
    echo "$w $(awk -v u="$u" -v s="$s" 'BEGIN{print u + s}')"
  }
fi
smaller() { [ -z "$2" ] || awk -v a="$1" -v b="$2" 'BEGIN{exit !(a < b)}'; }
# Best wall and processor seconds of $runs runs of a command: "wall cpu".
best() {
  local wall="" cpu="" w c
  for ((i = 0; i < runs; i++)); do
    read -r w c < <(timed "$@")
    if smaller "$w" "$wall"; then wall=$w; fi
    if smaller "$c" "$cpu"; then cpu=$c; fi
  done
  echo "$wall $cpu"
}
rate() { awk -v b="$1" -v s="$2" 'BEGIN{ if (s <= 0) print "inf"; else printf "%.1f", b / 1e6 / s }'; }

printf 'x' >"$work/tiny"
read -r jvm_wall jvm_cpu < <(cd "$work" && best sh -c 'rm -f tiny.lzh; jlha ao5q tiny.lzh tiny')
echo "tool benchmark: $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg); best of $runs runs;" \
  "JVM start-up ${jvm_wall} s wall, ${jvm_cpu} s processor"
printf '%-10s %-16s %9s %9s %9s %9s  %s\n' input program "MB/s wall" "MB/s cpu" "x lhasa" "x bsdtar" check
baseline=${KVL_BENCH_BASELINE:-}
decoders=(kvlpack)
if [ -n "$baseline" ]; then decoders+=(baseline); fi
decoders+=(lhasa bsdtar 7zz)

for kind in text binary; do
  for mb in 3 24; do
    name=$kind$mb
    dir=$work/$name
    mkdir -p "$dir/x"
    sized $((mb * 1000000)) "$work/$kind.all" "$dir/$name"
    size=$(stat -c %s "$dir/$name")
    "$kvlpack" lh5-encode "$dir/$name" "$dir/$name.lh5"
    "$wrap" wrap "$dir/$name" "$dir/$name.lzh"

    cd "$dir/x"
    declare -A wall_of cpu_of check_of enc_wall_of enc_cpu_of j_wall_of j_cpu_of
    for program in "${decoders[@]}"; do wall_of[$program]="" cpu_of[$program]="" check_of[$program]=same; done
    for ((round = 0; round < runs; round++)); do
      for program in "${decoders[@]}"; do
        case $program in
          kvlpack) cmd=("$kvlpack" lh5-decode "$dir/$name.lh5" "$name") ;;
          baseline) cmd=("$baseline" lh5-decode "$dir/$name.lh5" "$name") ;;
          lhasa) cmd=(lhasa xqf "$dir/$name.lzh") ;;
          bsdtar) cmd=(bsdtar -xf "$dir/$name.lzh") ;;
          7zz) cmd=(7zz x -y "$dir/$name.lzh") ;;
        esac
        rm -f "$name"
        read -r w c < <(timed "${cmd[@]}")
        if smaller "$w" "${wall_of[$program]}"; then wall_of[$program]=$w; fi
        if smaller "$c" "${cpu_of[$program]}"; then cpu_of[$program]=$c; fi
        cmp -s "$name" "$dir/$name" || check_of[$program]=DIFFERS
      done
    done
    for program in "${decoders[@]}"; do
      printf '%-10s %-16s %9s %9s %9s %9s  %s\n' "$name" "decode $program" \
        "$(rate "$size" "${wall_of[$program]}")" "$(rate "$size" "${cpu_of[$program]}")" \
        "$(awk -v a="${wall_of[lhasa]}" -v b="${wall_of[$program]}" 'BEGIN{printf "%.2f", a / b}')" \
        "$(awk -v a="${cpu_of[bsdtar]}" -v b="${cpu_of[$program]}" 'BEGIN{printf "%.2f", a / b}')" \
        "${check_of[$program]}"
    done
    echo "  (load $(cut -d' ' -f1-3 /proc/loadavg))"
    [ -z "${KVL_BENCH_DECODE_ONLY:-}" ] || continue

    cd "$dir"
    read -r enc_wall enc_cpu < <(best "$kvlpack" lh5-encode "$name" "$name.again")
    read -r j_wall j_cpu < <(best sh -c "rm -f j.lzh; jlha ao5q j.lzh $name")
    j_warm=$(awk -v a="$j_wall" -v b="$jvm_wall" 'BEGIN{ d = a - b; print (d > 0 ? d : 0.001) }')
    enc_wall_of[$mb]=$enc_wall enc_cpu_of[$mb]=$enc_cpu j_wall_of[$mb]=$j_wall j_cpu_of[$mb]=$j_cpu
    ours=$(( $(stat -c %s "$name.again") - 4 ))
    theirs=$(lhasa v j.lzh | awk -v n="$name" '$NF == n { print $(NF-8) }')
    printf '%-10s %-16s %9s %9s %9s %9s  %s\n' "$name" "encode kvlpack" "$(rate "$size" "$enc_wall")" \
      "$(rate "$size" "$enc_cpu")" "" "" "$ours bytes"
    printf '%-10s %-16s %9s %9s %9s %9s  %s\n' "$name" "encode jlha warm" "$(rate "$size" "$j_warm")" \
      "$(rate "$size" "$(awk -v a="$j_cpu" -v b="$jvm_cpu" 'BEGIN{ d = a - b; print (d > 0 ? d : 0.001) }')")" \
      "" "" "$theirs bytes; whole run $(rate "$size" "$j_wall") MB/s wall"
    cd - >/dev/null
  done
  [ -z "${KVL_BENCH_DECODE_ONLY:-}" ] || continue
  extra=21000000
  marginal() { awk -v n="$extra" -v a="$1" -v b="$2" 'BEGIN{ d = b - a; if (d <= 0) print "inf"; else printf "%.1f", n / 1e6 / d }'; }
  printf '%-10s %-16s %9s %9s\n' "$kind+21" "encode kvlpack" "$(marginal "${enc_wall_of[3]}" "${enc_wall_of[24]}")" \
    "$(marginal "${enc_cpu_of[3]}" "${enc_cpu_of[24]}")"
  printf '%-10s %-16s %9s %9s\n' "$kind+21" "encode jlha warm" "$(marginal "${j_wall_of[3]}" "${j_wall_of[24]}")" \
    "$(marginal "${j_cpu_of[3]}" "${j_cpu_of[24]}")"
done
