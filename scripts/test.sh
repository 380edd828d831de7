#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native suite (ASan and
# UBSan), the Windows builds and the fuzzers, then runs the native suite, a
# short fuzz run, the Windows suite under Wine and the end-to-end scenarios.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh
# The shipped program is 32-bit: everything below runs where the kernel runs
# 32-bit programs, through qemu's emulator where it does not by itself.
[ -n "${KVL_TEST_IN_I386:-}" ] || KVL_TEST_IN_I386=1 exec bash scripts/with-i386.sh bash scripts/test.sh "$@"

step() { printf '\n== %s\n' "$*"; }

step "layers and formatting"
bash scripts/check-code.sh

step "Wine prefix and display"
source scripts/wine-env.sh
trap kvl_wine_stop EXIT
[ "$KVL_WIN_PRESET" = windows ] || { echo "test: Wine cannot run the shipped 32-bit program here" >&2; exit 1; }

step "native build (ASan/UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"

step "Windows build, 32-bit (the shipped program)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"
i686-w64-mingw32-objdump -f build/windows/app/kvlsetup.exe | grep -q 'file format pei-i386'
bash scripts/check-program.sh build/windows/app/kvlsetup.exe

# The same sources built 64-bit: pointers and handles twice as wide show
# truncations that the 32-bit build hides.
step "Windows build, 64-bit"
cmake --preset windows64 >/dev/null
cmake --build --preset windows64 -j"$jobs"

step "fuzz build (clang, libFuzzer)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

step "native suite"
ctest --preset asan -j"$jobs"

step "fuzzers (short run)"
bash scripts/fuzz.sh 20

# A window test can hang once under the emulator when two of them share the
# display; it gets one more run, and a test that fails twice fails the suite.
step "Windows suite under 32-bit Wine (the shipped build)"
ctest --preset windows -j"$jobs" --repeat until-pass:2

step "Windows suite under 64-bit Wine"
kvl_wine64 ctest --preset windows64 -j"$jobs" --repeat until-pass:2

if [ -x tests/e2e/run.sh ]; then
  step "end-to-end scenarios under 32-bit Wine"
  bash tests/e2e/run.sh
fi
