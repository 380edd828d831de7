#!/usr/bin/env bash
# Libraries of growing size, from the vendor's manifest to the installed files
# and back (not a test; prints figures): for each size, `kvlpack create`,
# `kvlpack bundle --setup`, a /VERYSILENT install of the single setup under
# Wine and its uninstall, each with its wall time and its peak memory
# (/usr/bin/time -f %M, in MB), and Wine's xcopy of the same files as the
# floor. A library is mixed: text, binaries, and at 3 GB one file near the
# 2 GiB an entry can hold.
#   bash bench/scale_bench.sh [SIZES_MB...]    (default: 100 1024 3072)
# KVL_BENCH_KVLPACK=PATH and KVL_BENCH_SETUP=PATH pick other builds (an
# earlier one, for a before-and-after table); by default build/native's
# kvlpack and $KVL_WIN_BUILD's kvlsetup.exe. KVL_BENCH_NO_WINE=1 leaves the
# Wine columns out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 1024 3072)
kvlpack=${KVL_BENCH_KVLPACK:-}
if [ -z "$kvlpack" ]; then
  [ -f build/native/CMakeCache.txt ] || cmake --preset native >/dev/null
  cmake --build build/native -j2 --target kvlpack >/dev/null
  kvlpack=$root/build/native/tools/kvlpack
fi
wine_on=1
[ "${KVL_BENCH_NO_WINE:-0}" = 1 ] && wine_on=0
if [ $wine_on = 1 ]; then
  source scripts/wine-env.sh
  setup_exe=${KVL_BENCH_SETUP:-$KVL_WIN_BUILD/app/kvlsetup.exe}
  [ -f "$setup_exe" ] || { echo "scale_bench: build $setup_exe first" >&2; exit 1; }
  work=$WINEPREFIX/drive_c/kvlscale
  trap 'kvl_wine_stop >/dev/null 2>&1 || true; rm -rf "$KVL_WINE_ROOT"' EXIT
else
  setup_exe=${KVL_BENCH_SETUP:-$root/build/windows/app/kvlsetup.exe}
  work=$(mktemp -d /tmp/kvl-scale.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi
export LC_ALL=C

# Seconds and peak MB of one command, as "S MB".
measure() {
  /usr/bin/time -o "$work/time.txt" -f '%e %M' "$@" >/dev/null 2>"$work/stderr.txt" ||
    { echo "scale_bench: $1 failed: $(tail -2 "$work/stderr.txt")" >&2; }
  awk '{ printf "%.1f %d", $1, $2 / 1024 }' "$work/time.txt"
}

# A library of about SIZE_MB: text files of 4 to 64 KB, binaries of 1 to
# 8 MB taken from /usr (compressible as programs are), and from 2 GB on one
# file of 2 GiB less 64 KiB: make_library SIZE_MB DIR.
make_library() {
  python3 - "$@" <<'PY'
import os, sys, glob
size, top = int(sys.argv[1]) << 20, sys.argv[2]
os.makedirs(os.path.join(top, "files"), exist_ok=True)
text = open("/usr/share/common-licenses/GPL-3", "rb").read()
binaries = [p for p in glob.glob("/usr/lib/x86_64-linux-gnu/*.so*") if os.path.isfile(p)]
binary = b"".join(open(p, "rb").read() for p in sorted(binaries)[:40])
lines, made, n = [], 0, 0
def add(name, data_size, source):
    global made
    path = os.path.join(top, "files", name)
    with open(path, "wb") as out:
        left, at = data_size, (n * 7919) % max(1, len(source) - 1)
        while left > 0:
            piece = source[at:at + min(left, 1 << 20)] or source[:min(left, 1 << 20)]
            out.write(piece); left -= len(piece); at = 0
    lines.append("[common_files]\\[installpath]\\lib\\%s = files/%s\n" % (name, name))
    made += data_size
if size >= 2 << 30:
    add("huge.bin", (2 << 30) - (64 << 10), binary); n += 1
while made < size:
    if n % 4 == 0:
        add("unit%05d.bin" % n, (1 + n % 8) << 20, binary)
    else:
        add("unit%05d.pas" % n, (4 + (n * 13) % 60) << 10, text)
    n += 1
open(os.path.join(top, "manifest"), "w").writelines(lines)
PY
}

printf '%-7s %-22s %-22s %-22s %-22s %-12s\n' size "create s/MB" "bundle --setup s/MB" \
  "install s/MB" "uninstall s/MB" "xcopy s"
for size in "${sizes[@]}"; do
  rm -rf "$work" && mkdir -p "$work"
  make_library "$size" "$work/lib"
  create=$(measure "$kvlpack" create "$work/lib/manifest" "$work/lib.dat")
  bundle=$(measure "$kvlpack" bundle "$work/lib/manifest" --setup "$work/setup.exe" \
    --title "KVL Scale" --licence examples/sample/license.rtf --program "$setup_exe")
  install="-" uninstall="-" xcopy="-"
  if [ $wine_on = 1 ]; then
    install=$(measure wine 'C:\kvlscale\setup.exe' /VERYSILENT /ACCEPTLICENSE \
      '/DIR=C:\kvlscale\inst' /IDE=delphi5 /FORCE /PACKAGES=no)
    uninstall=$(measure wine 'C:\kvlscale\inst\kvluninst.exe' /VERYSILENT /UNINSTALL)
    xcopy=$(measure wine xcopy /E /I /Q 'C:\kvlscale\lib\files' 'C:\kvlscale\copy' | cut -d' ' -f1)
  fi
  printf '%-7s %-22s %-22s %-22s %-22s %-12s\n' "${size}MB" "$create" "$bundle" "$install" \
    "$uninstall" "$xcopy"
done
