#!/usr/bin/env bash
# The demo: on a fresh Debian 12 machine, one command that installs what is
# missing, builds the installer (kvlsetup.exe) and the vendor's tool (kvlpack),
# packs the sample library (examples/sample), and runs the installer under Wine
# in a throwaway prefix where Delphi 5, C++Builder 5 and Delphi 12 Athens
# appear installed.
#
#   bash scripts/demo.sh
#
# With a reachable X display (DISPLAY set, KVL_DEMO_HEADLESS unset) the wizard
# opens there and you work it yourself. Otherwise it runs under Xvfb, where the
# end-to-end driver walks every page with the default answers and takes a
# screenshot of each. Either way the demo folder (build/demo, or KVL_DEMO_OUT)
# receives the packed data file, the screenshots, the inst.log the installer
# wrote and the registry values it set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
out=${KVL_DEMO_OUT:-$root/build/demo}

step() { printf '\n== %s\n' "$*"; }

step "packages"
bash scripts/install-deps.sh
# The shipped installer is 32-bit: the demo runs where the kernel runs 32-bit
# programs, through qemu's emulator where it does not by itself.
[ -n "${KVL_DEMO_IN_I386:-}" ] || KVL_DEMO_IN_I386=1 exec bash scripts/with-i386.sh bash scripts/demo.sh "$@"

interactive=
if [ -n "${DISPLAY:-}" ] && [ -z "${KVL_DEMO_HEADLESS:-}" ] && xdpyinfo >/dev/null 2>&1; then
  interactive=1
  export KVL_KEEP_DISPLAY=1  # wine-env.sh then starts no Xvfb
fi

step "Wine prefix (throwaway)"
source scripts/wine-env.sh
trap kvl_wine_stop EXIT

# build PRESET DIR TARGET...: the presets' own folders unless KVL_DEMO_BUILD names another root.
build() {
  local preset=$1 dir=$2
  shift 2
  cmake --preset "$preset" -B "$dir" >/dev/null
  cmake --build "$dir" -j"$jobs" --target "$@"
}
builds=${KVL_DEMO_BUILD:-$root/build}

step "building kvlsetup.exe (32-bit Windows, MinGW-w64)"
build windows "$builds/windows" kvlsetup kvl_e2e_driver
run_build=$builds/windows

step "building kvlpack (Linux)"
build native "$builds/native" kvlpack
kvlpack=$builds/native/tools/kvlpack

sample=$root/examples/sample
ini_value() { kvl_ini_value "$sample/kvlsetup.ini" "$1"; }
data_name=$(ini_value ArchiveFile)
rm -rf "$out"
mkdir -p "$out"

# The single setup program as a vendor ships it, alone in a folder on the
# prefix's drive C: kvlpack packs the library, checks every file and writes
# kvlsetup.exe with them all as its payload, with the settings the sample's own
# kvlsetup.ini gives (a vendor adds --sign-command to sign it; see README).
setup_dir="$WINEPREFIX/drive_c/KVL Grid Pack Setup"
setup_name="KVL Grid Pack Setup.exe"
rm -rf "$setup_dir"
mkdir -p "$setup_dir"
step "the single setup program: kvlpack bundle $sample/kvlgrid.manifest --setup"
"$kvlpack" bundle "$sample/kvlgrid.manifest" --setup "$setup_dir/$setup_name" --title "$(ini_value Title)" \
  --licence "$sample/$(ini_value LicenseFile)" --info "$sample/$(ini_value InfoFile)" \
  --install-path "$(ini_value InstallPath)" --install-dir "$(ini_value InstallDir)" \
  --version 2.1 --publisher "KVL Components" --program "$run_build/app/kvlsetup.exe"
"$kvlpack" create "$sample/kvlgrid.manifest" "$out/$data_name" >/dev/null
"$kvlpack" list "$out/$data_name" | head -40 || true

driver=$run_build/tests/e2e/kvl_e2e_driver.exe
export E2E_SETUP='C:\KVL Grid Pack Setup' E2E_ROOT='C:\Program Files' E2E_PROGRAM=$setup_name
export TITLE=$(ini_value Title)

step "seeding the registry: Delphi 5, C++Builder 5 and Delphi 12 Athens installed"
wine "$driver" "$(kvl_winpath "$root/tests/e2e/scenarios/common/ides-seeded.inc")"
wine "$driver" "$(kvl_winpath "$root/tests/e2e/scenarios/common/delphi12-installed.inc")"

date_mark=$(mktemp)
if [ -n "$interactive" ]; then
  step "the installer, on your display ($DISPLAY)"
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y /f >/dev/null 2>&1
  (cd "$setup_dir" && wine "$setup_name") || echo "$setup_name ended with status $?"
else
  step "the installer, under Xvfb ($DISPLAY), walked by the driver"
  mkdir -p "$out/screenshots"
  E2E_SHOTS="$out/screenshots" wine "$driver" "$(kvl_winpath "$root/tests/e2e/demo.steps")" ||
    echo "the walk through the wizard stopped early (see above; screenshots/failure.png)"
fi

step "what the installation left"
inst_log=$(find "$WINEPREFIX/drive_c" -name inst.log -newer "$date_mark" 2>/dev/null | head -1)
rm -f "$date_mark"
if [ -n "$inst_log" ]; then
  tr -d '\r' <"$inst_log" >"$out/inst.log"
  echo "inst.log (from ${inst_log#"$WINEPREFIX/"}):"
  sed 's/^/  /' "$out/inst.log"
else
  echo "no inst.log was written (the installation did not run to its end)"
fi
{
  for ide in 'Delphi\5.0' 'C++Builder\5.0'; do
    wine reg query "HKCU\\Software\\Borland\\$ide\\Known packages" 2>/dev/null || true
    wine reg query "HKCU\\Software\\Borland\\$ide\\Library" /v 'Search Path' 2>/dev/null || true
  done
} | tr -d '\r' | sed -e '/^$/d' -e '/^reg: /d' >"$out/registry.txt"
echo "registry:"
sed 's/^/  /' "$out/registry.txt"

echo
echo "The demo's results are in $out"
ls -1 "$out" "$out/screenshots" 2>/dev/null | sed 's/^/  /'
