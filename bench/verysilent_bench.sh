#!/usr/bin/env bash
# Unattended installs of many small files, side by side with plain copies of
# the same files (not a test; prints figures):
#   - kvlsetup.exe /VERYSILENT under Wine against Wine's own xcopy of the
#     files the data file holds (the installer also decodes every entry);
#   - kvlpack stage against `lhasa x` of the very same LH5 streams;
#   - kvlpack stage of 2,000 and of 8,000 files into one folder: the time of
#     the larger over the smaller shows whether staging stays linear.
# Times are the best of several runs, wall clock.
#   bash bench/verysilent_bench.sh [FILES]    (default 2000)
# Needs the Windows build (bash scripts/with-i386.sh cmake --build build/windows
# --target kvlsetup), the native one (kvlpack, install_bench) and lhasa.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
files=${1:-2000}
runs=${KVL_BENCH_RUNS:-3}
native=build/native
cmake --build "$native" -j2 --target kvlpack install_bench >/dev/null
kvlpack=$root/$native/tools/kvlpack
lzh_of=$root/$native/bench/install_bench

source scripts/wine-env.sh
export LC_ALL=C  # a decimal point in the times
setup_exe=$KVL_WIN_BUILD/app/kvlsetup.exe
[ -f "$setup_exe" ] || { echo "verysilent_bench: build $setup_exe first" >&2; exit 1; }

drive_c=$WINEPREFIX/drive_c
bench_dir=$drive_c/kvlbench
mkdir -p "$bench_dir/setup"
trap 'kvl_wine_stop >/dev/null 2>&1 || true; rm -rf "$KVL_WINE_ROOT"' EXIT

# Best wall seconds of $runs runs; $1 is run before each (clean-up).
best() {
  local before=$1 best_s="" t
  shift
  for ((i = 0; i < runs; i++)); do
    eval "$before"
    t=$( { TIMEFORMAT='%R'; time "$@" >/dev/null 2>&1; } 2>&1 )
    if [ -z "$best_s" ] || awk "BEGIN{exit !($t < $best_s)}"; then best_s=$t; fi
  done
  echo "$best_s"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ printf "%.2f", (b > 0 ? a / b : 0) }'; }

# FILES small text files (0.5 to 8 KB) in 20 folders, and a manifest that
# installs each of them below the install directory: make_library COUNT DIR FOLDERS.
make_library() {
  python3 - "$@" <<'PY'
import os, sys
count, folder_root, folders = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
text = open("/usr/share/common-licenses/GPL-3", "rb").read()
os.makedirs(os.path.join(folder_root, "files"), exist_ok=True)
with open(os.path.join(folder_root, "manifest"), "w") as manifest:
    for n in range(count):
        folder = "unit%02d" % (n % folders)
        os.makedirs(os.path.join(folder_root, "files", folder), exist_ok=True)
        start = (n * 131) % 20000
        with open(os.path.join(folder_root, "files", folder, "file%d.pas" % n), "wb") as out:
            out.write(text[start:start + 512 + (n * 7919) % 7680])
        manifest.write("[common_files]\\[installpath]\\%s\\File%d.pas = files/%s/file%d.pas\n"
                       % (folder, n, folder, n))
PY
}

make_library "$files" "$bench_dir/lib" 20
"$kvlpack" create "$bench_dir/lib/manifest" "$bench_dir/setup/kvlgrid.dat" >/dev/null
sample=examples/sample
cp "$setup_exe" "$bench_dir/setup/kvlsetup.exe"
cp "$sample/kvlsetup.ini" "$sample/license.rtf" "$sample/info.rtf" "$bench_dir/setup/"
# A machine with Delphi 5: its root directory and its library search path.
mkdir -p "$bench_dir/Delphi5"
wine reg add 'HKLM\Software\Borland\Delphi\5.0' /v RootDir /d 'C:\kvlbench\Delphi5' /f /reg:32 \
  >/dev/null 2>&1
wine reg add 'HKCU\Software\Borland\Delphi\5.0\Library' /v 'Search Path' /d '$(DELPHI)\Lib' /f \
  >/dev/null 2>&1

echo "verysilent bench: $files files, $(du -sk "$bench_dir/lib/files" | cut -f1) KB;" \
  "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"

install_s=$(cd "$bench_dir/setup" && best 'rm -rf "$bench_dir/inst"' \
  wine 'C:\kvlbench\setup\kvlsetup.exe' /VERYSILENT /ACCEPTLICENSE '/DIR=C:\kvlbench\inst' \
  /IDE=delphi5 /FORCE /PACKAGES=no)
[ "$(find "$bench_dir/inst" -name '*.pas' | wc -l)" -eq "$files" ] ||
  { echo "verysilent_bench: the install did not write every file" >&2; exit 1; }
xcopy_s=$(best 'rm -rf "$bench_dir/copy"' \
  wine xcopy /E /I /Q 'C:\kvlbench\lib\files' 'C:\kvlbench\copy')
[ "$(find "$bench_dir/copy" -name '*.pas' | wc -l)" -eq "$files" ] ||
  { echo "verysilent_bench: xcopy did not copy every file" >&2; exit 1; }
printf 'kvlsetup /VERYSILENT %6.2f s   wine xcopy %6.2f s   ratio %s (goal <= 1.5)\n' \
  "$install_s" "$xcopy_s" "$(ratio "$install_s" "$xcopy_s")"

work=$(mktemp -d /tmp/kvl-verysilent.XXXXXX)
trap 'kvl_wine_stop >/dev/null 2>&1 || true; rm -rf "$KVL_WINE_ROOT" "$work"' EXIT
stage_s=$(best 'rm -rf "$work/staged"; mkdir -p "$work/staged"' \
  "$kvlpack" stage "$bench_dir/setup/kvlgrid.dat" "$work/staged" --product delphi --version 5)
"$lzh_of" lzh "$bench_dir/setup/kvlgrid.dat" "$work/same.lzh" --product delphi --version 5 >/dev/null
lhasa_s=$(cd "$work" && best 'rm -rf "$work/x"; mkdir -p "$work/x"' lhasa xqw="$work/x" "$work/same.lzh")
printf 'kvlpack stage        %6.2f s   lhasa x    %6.2f s   ratio %s (goal <= 2)\n' \
  "$stage_s" "$lhasa_s" "$(ratio "$stage_s" "$lhasa_s")"

# Staging into one folder: 2,000 against 8,000 entries.
for count in 2000 8000; do
  make_library "$count" "$work/flat$count" 1
  "$kvlpack" create "$work/flat$count/manifest" "$work/flat$count.dat" >/dev/null
  eval "flat_$count=\$(best 'rm -rf \"\$work/s\"; mkdir -p \"\$work/s\"' \
    \"\$kvlpack\" stage \"\$work/flat$count.dat\" \"\$work/s\" --product delphi --version 5)"
done
printf 'stage, one folder:   2,000 entries %6.2f s   8,000 entries %6.2f s   ratio %s (goal <= 5)\n' \
  "$flat_2000" "$flat_8000" "$(ratio "$flat_8000" "$flat_2000")"
