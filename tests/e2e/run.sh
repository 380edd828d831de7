#!/usr/bin/env bash
# The end-to-end scenarios: the real kvlsetup.exe under Wine, worked by the
# driver (kvl_e2e_driver.exe) as a user would, one scenario file each
# (tests/e2e/scenarios/*.steps). For every scenario: the registry loses every
# Borland key, the installer's folder is laid out anew under C:\kvl-e2e
# (kvlsetup.exe, kvlsetup.ini, licence, information text, the packed sample),
# then the driver seeds the IDEs, walks the wizard and checks files, inst.log
# and registry.
#
#   bash tests/e2e/run.sh [NAME-PREFIX...]     (all scenarios by default)
#   bash tests/e2e/run.sh unattended            (only the rows of unattended.sh)
#   bash tests/e2e/run.sh setup                 (only the rows of single_setup.sh)
#   E2E_TRACE=1 bash tests/e2e/run.sh 04       (each step with its start time)
#
# Reuses the Wine prefix of a caller that sourced scripts/wine-env.sh (as
# scripts/test.sh does), else makes its own. Builds kvlsetup.exe, the driver
# and kvlpack only when they are missing (KVL_E2E_BUILD=1: always, incrementally).
# A failed scenario leaves the driver's output and a screenshot in build/e2e/NAME/.
set -o pipefail
cd "$(dirname "$0")/../.."
root=$PWD
# The shipped 32-bit program: where the kernel runs no 32-bit programs itself,
# the scenarios run under qemu's emulator (a no-op where it already does).
[ -n "${KVL_E2E_IN_I386:-}" ] || KVL_E2E_IN_I386=1 exec bash scripts/with-i386.sh bash tests/e2e/run.sh "$@"
e2e=$root/tests/e2e
jobs=$(nproc)

if [ -n "${WINEPREFIX:-}" ] && [ -f "$(dirname "$WINEPREFIX")/clean/system.reg" ] &&
  [ -n "${DISPLAY:-}" ]; then
  KVL_WINE_ROOT=$(dirname "$WINEPREFIX")
  export KVL_KEEP_DISPLAY=1
  source scripts/wine-env.sh
else
  unset KVL_WINE_ROOT
  source scripts/wine-env.sh
  trap kvl_wine_stop EXIT
fi

# The Windows build that Wine runs here (see scripts/wine-env.sh).
preset=$KVL_WIN_PRESET
win_build=$KVL_WIN_BUILD
setup_exe=$win_build/app/kvlsetup.exe
driver_exe=$win_build/tests/e2e/kvl_e2e_driver.exe
suspended_exe=$win_build/tests/e2e/kvl_e2e_suspended.exe
if [ -n "${KVL_E2E_BUILD:-}" ] || [ ! -f "$setup_exe" ] || [ ! -f "$driver_exe" ] || [ ! -f "$suspended_exe" ]; then
  [ -f "$win_build/CMakeCache.txt" ] || cmake --preset "$preset" -B "$win_build" >/dev/null
  cmake --build "$win_build" -j"$jobs" --target kvlsetup kvl_e2e_driver kvl_e2e_suspended >"$KVL_WINE_ROOT/build.log" 2>&1 || {
    echo "e2e: kvlsetup.exe or the driver does not build:"; tail -20 "$KVL_WINE_ROOT/build.log"; exit 1; }
fi
kvlpack=${KVLPACK:-$root/build/native/tools/kvlpack}
# scripts/test.sh builds the sanitizer preset, whose kvlpack serves as well.
[ -z "${KVLPACK:-}" ] && [ ! -x "$kvlpack" ] && [ -x build/asan/tools/kvlpack ] &&
  kvlpack=$root/build/asan/tools/kvlpack
if [ -n "${KVL_E2E_BUILD:-}" ] || [ ! -x "$kvlpack" ]; then
  [ -f build/native/CMakeCache.txt ] || cmake --preset native >/dev/null
  cmake --build --preset native -j"$jobs" --target kvlpack >"$KVL_WINE_ROOT/build.log" 2>&1 || {
    echo "e2e: kvlpack does not build:"; tail -20 "$KVL_WINE_ROOT/build.log"; exit 1; }
  kvlpack=$root/build/native/tools/kvlpack
fi

sample=$root/examples/sample
ini_value() { kvl_ini_value "$sample/kvlsetup.ini" "$1"; }
data_name=$(ini_value ArchiveFile)
work=$KVL_WINE_ROOT/e2e
mkdir -p "$work"
"$kvlpack" create "$sample/kvlgrid.manifest" "$work/$data_name" >/dev/null || {
  echo "e2e: kvlpack cannot pack the sample"; exit 1; }

drive_c=$WINEPREFIX/drive_c
# Everything a scenario may have written outside C:\kvl-e2e.
clean_drive_c() {
  rm -rf "$drive_c/kvl-e2e" "$drive_c/Program Files/KVL" "$drive_c/Program Files (x86)/KVL" "$drive_c/bin" \
    "$drive_c/users/Public/Documents/Embarcadero"
  rm -f "$drive_c"/windows/kvlgrid.ini "$drive_c"/windows/system32/kvlgrid* \
    "$drive_c"/windows/syswow64/kvlgrid*
}

prepare_setup_folder() {
  local setup=$drive_c/kvl-e2e/setup
  mkdir -p "$setup"
  cp "$setup_exe" "$setup/kvlsetup.exe"
  cp "$sample/kvlsetup.ini" "$sample/$(ini_value LicenseFile)" "$sample/$(ini_value InfoFile)" \
    "$work/$data_name" "$setup/"
}

# The single setup program that kvlpack bundle --setup makes of the sample,
# with the sample's settings; EXTRA... are more bundle options.
single_setup_name='Tidewater Setup.exe'
make_single_setup() {  # OUT EXTRA...
  local out=$1
  shift
  rm -f "$out"
  "$kvlpack" bundle "$sample/kvlgrid.manifest" --setup "$out" --title "$(ini_value Title)" \
    --licence "$sample/$(ini_value LicenseFile)" --info "$sample/$(ini_value InfoFile)" \
    --install-path "$(ini_value InstallPath)" --install-dir "$(ini_value InstallDir)" \
    --version 2.1 --publisher "KVL Components" --program "$setup_exe" "$@" >/dev/null
}
# The payload's offset in a setup program, from its trailer: at the end of
# the file, or before the signature where the PE's certificate-table entry
# (at 152 bytes into the 32-bit PE head) places one.
payload_offset() {  # SETUP
  local pe cert end
  pe=$(od -An -tu4 -j 60 -N4 "$1" | tr -d ' ')
  cert=$(od -An -tu4 -j $((pe + 152)) -N4 "$1" | tr -d ' ')
  end=$cert
  [ "$cert" -ne 0 ] || end=$(stat -c %s "$1")
  od -An -tu8 -j $((end - 104 + 16)) -N8 "$1" | tr -d ' '
}
# The program part of an unsigned setup program (what it leaves as its
# uninstaller): the bytes before the payload.
program_part() {  # SETUP OUT
  head -c "$(payload_offset "$1")" "$1" >"$2"
}
# The program part as the installation leaves it: its role mark rewritten to
# the uninstaller's (archive/program_role.h), nothing else.
uninstaller_part() {  # SETUP OUT
  program_part "$1" "$2"
  perl -pi -0777 -e 's/kvl role: setup /kvl role: uninst/' "$2"
}
# The setup alone in an empty folder; what its uninstaller copy must be, elsewhere.
prepare_single_setup() {
  local setup=$drive_c/kvl-e2e/setup
  mkdir -p "$setup" "$drive_c/kvl-e2e/expected"
  cp "$work/$single_setup_name" "$setup/"
  uninstaller_part "$setup/$single_setup_name" "$drive_c/kvl-e2e/expected/kvluninst.exe"
}

# Checks with Wine's own reg tool, beside the driver's: what a user of the
# machine would find with regedit afterwards.
after_scenario() {
  case $1 in
    01-install-delphi5)
      wine reg query 'HKCU\Software\Borland\Delphi\5.0\Known packages' 2>/dev/null |
        grep -F 'kvlgrid50.bpl' | grep -qF "$(ini_value Title)" || {
        echo "  wine reg query: no Known packages value for kvlgrid50.bpl"
        return 1
      }
      wine reg query 'HKCU\Software\Borland\Delphi\5.0\Library' /v 'Search Path' 2>/dev/null |
        grep -qF 'Imports;C:\Program Files (x86)\KVL\GridPack\lib' || {
        echo "  wine reg query: the search path lacks the library folder"
        return 1
      }
      ;;
  esac
}

export E2E_SETUP='C:\kvl-e2e\setup' E2E_ROOT='C:\kvl-e2e'
# Under qemu's emulator a program starts in seconds (more on a busy machine):
# the driver's waits and each scenario's time are stretched.
[ -n "${KVL_I386_EMULATED:-}" ] && [ "$KVL_WIN_PRESET" = windows ] && export E2E_TIME_FACTOR=${E2E_TIME_FACTOR:-4}
scenario_seconds=$((120 * ${E2E_TIME_FACTOR:-1}))
export E2E_SAMPLE=$(kvl_winpath "$sample") TITLE=$(ini_value Title)

# "unattended" names the rows of tests/e2e/unattended.sh (kvlsetup.exe run with
# switches straight from the shell); they run after the scenarios.
run_unattended=1
run_single_setup=1
if [ $# -gt 0 ]; then
  scenarios=()
  run_unattended=
  run_single_setup=
  for name in "$@"; do
    if [ "$name" = unattended ]; then run_unattended=1; continue; fi
    if [ "$name" = setup ]; then run_single_setup=1; continue; fi
    matches=("$e2e"/scenarios/"${name%.steps}"*.steps)
    [ -f "${matches[0]}" ] || { echo "e2e: no scenario $name"; exit 1; }
    scenarios+=("${matches[@]}")
  done
else
  scenarios=("$e2e"/scenarios/*.steps)
fi

# Seconds since a `date +%s.%N` stamp, one decimal (a C-locale point).
since() { LC_ALL=C awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

# run_row NAME FUNCTION LOG_HOST: one row of the shell-driven rows
# (unattended.sh, single_setup.sh) on a clean drive C:, counted, its output
# and the diagnostic log kept in build/e2e/NAME/ when it fails. A row's own
# preparation (the setup folder) comes in ROW_PREPARE.
run_row() {
  local name=$1 row=$2 log_host=$3 out=$root/build/e2e/$1 start
  rm -rf "$out"
  mkdir -p "$out"
  start=$(date +%s.%N)
  clean_drive_c
  ${ROW_PREPARE:-true}
  rm -f "$log_host"
  if "$row" >"$out/row.log" 2>&1; then
    passed=$((passed + 1))
    printf 'PASS  %-28s %5s s\n' "$name" "$(since "$start")"
    sed 's/^/      /' "$out/row.log" | grep -F ' bytes' || true
    rm -rf "$out"
  else
    failed=$((failed + 1))
    [ -f "$log_host" ] && cp "$log_host" "$out/"
    printf 'FAIL  %-28s %5s s   (%s)\n' "$name" "$(since "$start")" "$out"
    sed 's/^/      /' "$out/row.log" | head -30
  fi
}

# The registry as the fresh prefix had it; between scenarios the driver clears
# the Borland keys (fresh-machine.inc), which is all the seeds and the
# installer touch, rather than restarting the Wine server each time (seconds).
kvl_wine_reset_registry >/dev/null 2>&1

passed=0
failed=0
total_start=$(date +%s.%N)
for scenario in "${scenarios[@]}"; do
  name=$(basename "$scenario" .steps)
  out=$root/build/e2e/$name
  rm -rf "$out"
  mkdir -p "$out"
  start=$(date +%s.%N)
  clean_drive_c
  program=kvlsetup.exe
  case $name in
    *single-setup*)
      program=$single_setup_name
      make_single_setup "$work/$single_setup_name" && prepare_single_setup
      ;;
    *) prepare_setup_folder ;;
  esac
  E2E_PROGRAM=$program E2E_SHOTS=$out timeout "$scenario_seconds" wine "$driver_exe" "$(kvl_winpath "$e2e/scenarios/common/fresh-machine.inc")" \
    "$(kvl_winpath "$scenario")" >"$out/driver.log" 2>&1
  status=$?
  [ $status -eq 0 ] && { after_scenario "$name" >>"$out/driver.log" 2>&1 || status=1; }
  seconds=$(since "$start")
  if [ $status -eq 0 ]; then
    passed=$((passed + 1))
    printf 'PASS  %-28s %5s s\n' "$name" "$seconds"
    [ -n "${E2E_TRACE:-}" ] && sed 's/^/      /' "$out/driver.log" || rm -rf "$out"
  else
    failed=$((failed + 1))
    [ $status -eq 124 ] && echo "  (the driver did not finish in $scenario_seconds s)" >>"$out/driver.log"
    printf 'FAIL  %-28s %5s s   (%s)\n' "$name" "$seconds" "$out"
    grep -v -e '^[0-9a-f]\{4\}:err:' -e '^wine: ' "$out/driver.log" | sed 's/^/      /' | head -30
  fi
done
[ -n "$run_unattended" ] && source "$e2e/unattended.sh"
[ -n "$run_single_setup" ] && source "$e2e/single_setup.sh"
clean_drive_c
echo "e2e: $(since "$total_start") s in all"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
