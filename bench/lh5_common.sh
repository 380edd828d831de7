# What the LH5 benchmarks share (sourced from the repository root).

# require_tools SCRIPT TOOL...: stops with a message when a tool is missing.
require_tools() {
  local script=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$script: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
  done
}

# build_lh5_bench: builds the native lh5_bench and sets `bench` to its path.
build_lh5_bench() {
  local build=build/native log
  if [ ! -f "$build/CMakeCache.txt" ]; then cmake --preset native >/dev/null; fi
  if ! log=$(cmake --build "$build" -j"$(nproc)" --target lh5_bench 2>&1); then
    echo "$log" >&2
    exit 1
  fi
  bench=$PWD/$build/bench/lh5_bench
}

# The benchmark corpus, made on the spot:
#   text    licences and plain-text documentation, in a fixed order
#   binary  programs of /usr/bin, in a fixed order
#   random  random bytes, half the size of the others
# make_lh5_corpus DIR SIZE writes the three files into DIR.
make_lh5_corpus() {
  local dir=$1 size=$2
  find /usr/share/common-licenses /usr/share/doc -type f \
    \( -name copyright -o -name '*.txt' -o -name 'README*' -o -name 'NEWS' -o -name 'changelog' \) \
    ! -name '*.gz' 2>/dev/null | LC_ALL=C sort | xargs -d '\n' cat 2>/dev/null |
    head -c "$size" >"$dir/text" || true
  find /usr/bin -maxdepth 1 -type f -size +8k 2>/dev/null | LC_ALL=C sort | xargs -d '\n' cat 2>/dev/null |
    head -c "$size" >"$dir/binary" || true
  head -c $((size / 2)) /dev/urandom >"$dir/random"
}
