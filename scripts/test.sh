#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native suite (ASan and
# UBSan), the Windows suite and the fuzzers, then runs the native suite, a short
# fuzz run, the Windows suite under Wine and the end-to-end scenarios.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh

step() { printf '\n== %s\n' "$*"; }

step "native build (ASan/UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"

step "Windows build (MinGW-w64)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"

step "fuzz build (clang, libFuzzer)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

step "native suite"
ctest --preset asan -j"$jobs"

step "fuzzers (short run)"
bash scripts/fuzz.sh 20

step "Windows suite under Wine"
source scripts/wine-env.sh
trap kvl_wine_stop EXIT
ctest --preset windows -j"$jobs"

if [ -x tests/e2e/run.sh ]; then
  step "end-to-end scenarios under Wine"
  bash tests/e2e/run.sh
fi
