#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native suite (ASan and
# UBSan), the Windows builds and the fuzzers, then runs the native suite, a
# short fuzz run, the Windows suite under Wine and the end-to-end scenarios.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

step() { printf '\n== %s\n' "$*"; }

step "Wine prefix and display"
source scripts/wine-env.sh
trap kvl_wine_stop EXIT
# The Windows build that Wine can run here: the shipped 32-bit one, or the
# 64-bit build of the same sources where the kernel runs no 32-bit programs.
win_preset=windows
[ "$KVL_WINE_BITS" = 64 ] && win_preset=windows64
export KVL_WIN_BUILD="$PWD/build/$win_preset"

step "native build (ASan/UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"

step "Windows build, 32-bit (the shipped program)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"
if [ -f build/windows/app/kvlsetup.exe ]; then
  i686-w64-mingw32-objdump -f build/windows/app/kvlsetup.exe | grep -q 'file format pei-i386'
fi

if [ "$win_preset" = windows64 ]; then
  step "Windows build, 64-bit (to run the Windows suite under wine64)"
  cmake --preset windows64 >/dev/null
  cmake --build --preset windows64 -j"$jobs"
fi

step "fuzz build (clang, libFuzzer)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

step "native suite"
ctest --preset asan -j"$jobs"

step "fuzzers (short run)"
bash scripts/fuzz.sh 20

step "Windows suite under Wine ($win_preset)"
ctest --preset "$win_preset" -j"$jobs"

if [ -x tests/e2e/run.sh ]; then
  step "end-to-end scenarios under Wine"
  bash tests/e2e/run.sh
fi
