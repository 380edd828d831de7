#!/usr/bin/env bash
# Checks the program as the vendor ships it (the stripped 32-bit kvlsetup.exe):
#   - its size stays within the budget;
#   - it carries no debug information (that stays in kvlsetup.debug beside it);
#   - its subsystem version is one that Windows XP (5.1) still loads;
#   - it imports, from system DLLs only, only functions that Windows XP's DLLs
#     export, as listed in app/win32/xp_imports.txt. A function of a later
#     Windows is looked up at run time instead (platform/win32/newer_windows.h).
#
#   bash scripts/check-program.sh [build/windows/app/kvlsetup.exe]
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/windows/app/kvlsetup.exe}
allowed=app/win32/xp_imports.txt
budget=$((1280 * 1024))
objdump=i686-w64-mingw32-objdump

failed=0
fail() {
  echo "check-program: $program: $*" >&2
  failed=1
}

size=$(stat -c %s "$program")
[ "$size" -le "$budget" ] || fail "$size bytes, past the budget of $budget bytes"
if "$objdump" -h "$program" | grep -q ' \.debug_'; then
  fail "carries debug information (it belongs in the separate .debug file)"
fi

headers=$("$objdump" -p "$program")
version=$(awk '/^MajorSubsystemVersion/ { major = $2 } /^MinorSubsystemVersion/ { minor = $2 }
  END { printf "%d.%d", major, minor }' <<<"$headers")
major=${version%.*} minor=${version#*.}
if [ "$major" -gt 5 ] || { [ "$major" -eq 5 ] && [ "$minor" -gt 1 ]; }; then
  fail "subsystem version $version: Windows XP loads 5.1 and lower"
fi

# "dll function" for every import, the DLL's name in lower case.
imports=$(awk '/^\tDLL Name: / { dll = tolower($3); next }
  /^\tvma: / { next }
  dll != "" && /^\t[0-9a-f]+\t *[0-9]+ +[^ ]+$/ { print dll, $NF; next }
  /^$/ { dll = "" }' <<<"$headers" | sort -u)
[ -n "$imports" ] || fail "no import table found"
unknown=$(grep -v '^#' "$allowed" | grep -v '^$' | sort -u | comm -13 - <(printf '%s\n' "$imports"))
if [ -n "$unknown" ]; then
  fail "imports functions that are not known to exist on Windows XP ($allowed):"
  sed 's/^/  /' <<<"$unknown" >&2
fi

[ $failed -eq 0 ] || exit 1
echo "check-program: $program: $size bytes (budget $budget), subsystem $version, $(wc -l <<<"$imports") imports, all on Windows XP"
