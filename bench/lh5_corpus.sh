# The LH5 benchmark corpus, made on the spot (sourced by the LH5 benchmarks):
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
