# Sourced by tests/e2e/run.sh: unattended installs, with nobody and no driver
# at the windows. Each row runs kvlsetup.exe straight from the shell with
# switches, then checks its exit code, the files, the registry (Wine's own reg
# tool) and the diagnostic log. The driver only seeds the registry beforehand
# (the same seeds as the scenarios: common/*.inc). Uses run.sh's set-up:
# clean_drive_c, prepare_setup_folder, driver_exe, e2e, drive_c, since, and
# its passed/failed counts.

u_root='C:\kvl-e2e'
u_inst='C:\kvl-e2e\GridPack'
u_log='C:\kvl-e2e\unattended.log'
u_inst_host=$drive_c/kvl-e2e/GridPack
u_log_host=$drive_c/kvl-e2e/unattended.log

# u_seed INC...: a fresh machine, then the seeds of those include files.
u_seed() {
  local steps=("$(kvl_winpath "$e2e/scenarios/common/fresh-machine.inc")") inc
  for inc in "$@"; do steps+=("$(kvl_winpath "$e2e/scenarios/common/$inc")"); done
  timeout $((60 * ${E2E_TIME_FACTOR:-1})) wine "$driver_exe" "${steps[@]}" >/dev/null 2>&1 || { echo "  seeding failed"; return 1; }
}

# u_setup SWITCH...: runs the installer with those switches; prints nothing,
# returns its exit code.
u_setup() {
  (cd "$drive_c/kvl-e2e/setup" && timeout $((120 * ${E2E_TIME_FACTOR:-1})) wine "$u_root\\setup\\kvlsetup.exe" "$@" >/dev/null 2>&1)
}

u_expect_exit() {  # EXPECTED SWITCH...
  local expected=$1 code
  shift
  u_setup "$@"
  code=$?
  [ "$code" -eq "$expected" ] || { echo "  exit code $code, expected $expected"; return 1; }
}

# The diagnostic log's lines without their CR; every line must end in CR LF.
u_log_lines() { tr -d '\r' <"$u_log_host"; }
u_log_crlf() {
  [ -s "$u_log_host" ] || { echo "  no diagnostic log at $u_log"; return 1; }
  if grep -qv $'\r$' "$u_log_host"; then echo "  a log line does not end in CR LF"; return 1; fi
}
u_log_has() {  # LINE: exactly that line
  u_log_lines | grep -xF -- "$1" >/dev/null || { echo "  the log lacks the line: $1"; u_log_lines | sed 's/^/    | /' | tail -25; return 1; }
}
u_log_mentions() {  # TEXT: somewhere
  u_log_lines | grep -F -- "$1" >/dev/null || { echo "  the log does not mention: $1"; u_log_lines | sed 's/^/    | /' | tail -25; return 1; }
}
u_nothing_installed() {
  [ ! -e "$u_inst_host" ] || { echo "  $u_inst was made"; return 1; }
  [ ! -e "$drive_c/windows/kvlgrid.ini" ] || { echo "  kvlgrid.ini was written"; return 1; }
}

# The whole installation: exit 0, inst.log as the interactive scenario's,
# every change of it in the diagnostic log, the IDE's registry entries.
u_row_install() {
  u_seed ides-installed.inc || return 1
  u_expect_exit 0 /VERYSILENT /ACCEPTLICENSE "/DIR=$u_inst" /IDE=delphi5 /PACKAGES=yes "/LOG=$u_log" || return 1
  local expected actual
  expected=$(grep -v '^#' "$e2e/scenarios/expected/install-delphi5.log" |
    sed -e "s|\${INST}|$(printf '%s' "$u_inst" | sed 's/\\/\\\\/g')|g" \
      -e "s|\${E2E_ROOT}|$(printf '%s' "$u_root" | sed 's/\\/\\\\/g')|g" \
      -e 's|\${WINDIR}|C:\\windows|g' -e 's|\${SYSDIR}|C:\\windows\\system32|g')
  actual=$(tr -d '\r' <"$u_inst_host/inst.log")
  [ "$actual" = "$expected" ] || { echo "  inst.log differs:"; diff <(echo "$expected") <(echo "$actual") | head; return 1; }
  cmp -s "$u_inst_host/readme.txt" "$sample/files/readme.txt" || { echo "  readme.txt differs"; return 1; }
  u_log_crlf || return 1
  local line
  while IFS= read -r line; do
    case $line in
      file,*) u_log_has "File written: ${line#file,}" || return 1 ;;
      dir,*) u_log_has "Directory made: ${line#dir,}" || return 1 ;;
      registry,*)
        local key old new
        IFS=, read -r _ key old new _ <<<"$line"
        u_log_has "Registry value changed: HKEY_CURRENT_USER$key: \"Search Path\" = \"$new\" (was \"$old\")" || return 1
        ;;
    esac
  done <<<"$actual"
  u_log_has "Directory made: $u_inst\\ (the install directory)" || return 1
  u_log_has "Registry value deleted: HKEY_CURRENT_USER\\Software\\Borland\\delphi\\5.0\\Known packages: \"C:\\Old\\KvlGrid50.bpl\" (was \"KVL Grid Pack 2.0\")" || return 1
  u_log_has "Registry value set: HKEY_CURRENT_USER\\Software\\Borland\\delphi\\5.0\\Known packages: \"C:\\windows\\system32\\kvlgrid50.bpl\" = \"$TITLE\"" || return 1
  u_log_has "IDE delphi5: detected, root directory \"$u_root\\Borland\\Delphi5\"" || return 1
  u_log_has "Exit code: 0 (installed)" || return 1
  wine reg query 'HKCU\Software\Borland\Delphi\5.0\Known packages' 2>/dev/null |
    grep -F 'kvlgrid50.bpl' | grep -F "$TITLE" >/dev/null || { echo "  no Known packages value for kvlgrid50.bpl"; return 1; }
  wine reg query 'HKCU\Software\Borland\Delphi\5.0\Library' /v 'Search Path' 2>/dev/null |
    grep -F "Imports;$u_inst\\lib" >/dev/null || { echo "  the search path lacks the library folder"; return 1; }
}

u_row_no_accept_license() {
  u_seed ides-installed.inc || return 1
  u_expect_exit 1 /VERYSILENT "/DIR=$u_inst" "/LOG=$u_log" || return 1
  u_nothing_installed && u_log_crlf && u_log_mentions "needs /ACCEPTLICENSE" &&
    u_log_has "Exit code: 1 (bad command line, or start-up could not go on)"
}

u_row_unknown_switch() {
  u_seed ides-installed.inc || return 1
  u_expect_exit 1 /VERYSILENT /ACCEPTLICENSE /BOGUS "/DIR=$u_inst" "/LOG=$u_log" || return 1
  u_nothing_installed && u_log_mentions "Unknown switch: /BOGUS" &&
    u_log_has "Exit code: 1 (bad command line, or start-up could not go on)"
}

# A deployment script's faults never wait for a click: a misspelt /VERYSILENT
# and a bad value beside /SILENT end with exit code 1 before u_setup's
# timeout (a box on the screen would hold the run until the timeout kills it).
u_row_misspelt_verysilent() {
  u_seed ides-installed.inc || return 1
  u_expect_exit 1 /VERYSLIENT /ACCEPTLICENSE "/DIR=$u_inst" "/LOG=$u_log" || return 1
  u_nothing_installed && u_log_has "Box (error): \"Unknown switch: /VERYSLIENT\" -> OK (not shown)" &&
    u_log_has "Exit code: 1 (bad command line, or start-up could not go on)"
}

u_row_silent_bad_value() {
  u_seed ides-installed.inc || return 1
  u_expect_exit 1 /SILENT /ACCEPTLICENSE /PACKAGES=maybe "/DIR=$u_inst" "/LOG=$u_log" || return 1
  u_nothing_installed &&
    u_log_has "Box (error): \"Bad value for /PACKAGES: \"maybe\" (yes or no).\" -> OK (not shown in an unattended run)" &&
    u_log_has "Exit code: 1 (bad command line, or start-up could not go on)"
}

# Switches of other installers' scripts are taken and named in the log.
u_row_other_installers_switches() {
  u_seed ides-installed.inc || return 1
  u_expect_exit 0 /VERYSILENT /SP- /ACCEPTLICENSE /NORESTART /NOICONS "/DIR=$u_inst" /IDE=delphi5 "/LOG=$u_log" || return 1
  u_log_has "switches of other installers, taken without effect: /SP- /NORESTART /NOICONS" &&
    u_log_has "Exit code: 0 (installed)"
}

# The data file lost its last bytes: the last entry cannot be read, the run
# is undone, and the log names that entry and the underlying cause.
u_row_damaged_data() {
  u_seed ides-installed.inc || return 1
  local data=$drive_c/kvl-e2e/setup/$data_name
  truncate -s -3 "$data"
  u_expect_exit 4 /VERYSILENT /ACCEPTLICENSE "/DIR=$u_inst" /IDE=delphi5 "/LOG=$u_log" || return 1
  [ ! -e "$u_inst_host/inst.log" ] || { echo "  inst.log was saved"; return 1; }
  [ ! -e "$u_inst_host/lib" ] && [ ! -e "$u_inst_host/readme.txt" ] || { echo "  files stayed"; return 1; }
  u_log_has "The installation failed; rollback:" &&
    u_log_has "  file $u_inst\\readme.txt: deleted" &&
    u_log_lines | grep -E "^Failed entry: listing line [0-9]+: [0-9]+,\[[a-z_0-9]+\]\\\\" >/dev/null ||
    { echo "  the log names no failed entry"; u_log_lines | tail -8; return 1; }
  u_log_mentions "Cause: listing line " && u_log_has "Exit code: 4 (the installation failed and was rolled back)"
}

# One bit of the readme's entry block flipped so that the block still decodes,
# to other bytes: the checksum finds it, nothing is written, the run is undone
# and the log names the entry with both checksums, as `kvlpack verify` does.
u_row_damaged_entry() {
  u_seed ides-installed.inc || return 1
  local data=$drive_c/kvl-e2e/setup/$data_name verdict
  verdict=$(python3 - "$kvlpack" "$data" <<'PY'
import subprocess, sys
kvlpack, data = sys.argv[1], sys.argv[2]
sound = open(data, "rb").read()
rows = subprocess.run([kvlpack, "list", data], capture_output=True, text=True).stdout.splitlines()[1:-1]
offset = 9 + int.from_bytes(sound[5:9], "little")
for row in rows:
    number, size, _, line = row.split(None, 3)
    if "readme.txt" in line.lower():
        break
    offset += int(size)
for bit in reversed(range(32, int(size) * 8)):
    damaged = bytearray(sound)
    damaged[offset + bit // 8] ^= 1 << (bit % 8)
    open(data, "wb").write(damaged)
    err = subprocess.run([kvlpack, "verify", data], capture_output=True, text=True).stderr
    mark = "listing line %s: entry is damaged: the data file states " % number
    if mark in err:
        states, gives = err.split(mark)[1].split("\n")[0].split(", its bytes give ")
        print("%s %s %s" % (number, states, gives))
        sys.exit(0)
sys.exit(1)
PY
) || { echo "  no bit of the readme's block decodes to other bytes"; return 1; }
  set -- $verdict
  u_expect_exit 4 /VERYSILENT /ACCEPTLICENSE "/DIR=$u_inst" /IDE=delphi5 "/LOG=$u_log" || return 1
  [ ! -e "$u_inst_host/inst.log" ] || { echo "  inst.log was saved"; return 1; }
  [ ! -e "$u_inst_host/readme.txt" ] && [ ! -e "$u_inst_host/lib" ] || { echo "  files stayed"; return 1; }
  u_log_has "The installation failed; rollback:" &&
    u_log_lines | grep -E "^Damaged data: listing line $1 \".*\\\\Readme\.txt,$2\": checksum expected $2, found $3\$" >/dev/null ||
    { echo "  the log names no damaged entry with crc $2 and $3"; u_log_lines | tail -8; return 1; }
  u_log_mentions "Cause: listing line $1: entry is damaged" &&
    u_log_has "Exit code: 4 (the installation failed and was rolled back)"
}

u_row_ide_missing() {
  u_seed ides-installed.inc || return 1
  u_expect_exit 3 /VERYSILENT /ACCEPTLICENSE "/DIR=$u_inst" /IDE=builder3 "/LOG=$u_log" || return 1
  u_nothing_installed && u_log_has "/IDE=builder3: not detected on this machine (add /FORCE to install all the same)" &&
    u_log_has "Exit code: 3 (no IDE to install into)"
}

u_row_no_ide_at_all() {
  u_seed || return 1
  u_expect_exit 3 /VERYSILENT /ACCEPTLICENSE "/DIR=$u_inst" "/LOG=$u_log" || return 1
  u_nothing_installed && u_log_has "Stopped before the installation: no IDE was detected"
}

# u_reg KEY [VALUE]: what Wine's reg tool shows of a key (or one value), sorted.
u_reg() {
  if [ $# -gt 1 ]; then wine reg query "$1" /v "$2" 2>/dev/null; else wine reg query "$1" 2>/dev/null; fi |
    tr -d '\r' | sort
}

# Installed unattended, then removed with /UNINSTALL /VERYSILENT through the
# program copy that the installation left: exit 0, the IDE's keys as before,
# and, once the uninstaller has ended, the program copy and the folder gone.
u_row_uninstall() {
  u_seed ides-installed.inc || return 1
  local known='HKCU\Software\Borland\Delphi\5.0\Known packages'
  local library='HKCU\Software\Borland\Delphi\5.0\Library'
  local known_before search_before code waited=0
  known_before=$(u_reg "$known")
  search_before=$(u_reg "$library" 'Search Path')
  u_expect_exit 0 /VERYSILENT /ACCEPTLICENSE "/DIR=$u_inst" /IDE=delphi5 /PACKAGES=yes || return 1
  [ -f "$u_inst_host/kvluninst.exe" ] || { echo "  no program copy in $u_inst"; return 1; }
  [ "$(u_reg "$known")" != "$known_before" ] || { echo "  the package was not entered"; return 1; }
  (cd "$drive_c" && timeout 120 wine "$u_inst\\kvluninst.exe" /UNINSTALL /VERYSILENT "/LOG=$u_log" >/dev/null 2>&1)
  code=$?
  [ "$code" -eq 0 ] || { echo "  /UNINSTALL: exit code $code, expected 0"; u_log_lines | sed 's/^/    | /' | tail -25; return 1; }
  u_log_crlf && u_log_has "Uninstall: install directory $u_inst\\" &&
    u_log_mentions "Uninstall: removed $u_inst\\lib\\kvlgrid.dcu" &&
    u_log_has "Exit code: 0 (uninstalled)" || return 1
  [ "$(u_reg "$known")" = "$known_before" ] || { echo "  Known packages differ:"; u_reg "$known"; return 1; }
  [ "$(u_reg "$library" 'Search Path')" = "$search_before" ] || { echo "  the search path differs"; return 1; }
  [ ! -e "$drive_c/windows/kvlgrid.ini" ] || { echo "  kvlgrid.ini stayed"; return 1; }
  while [ -e "$u_inst_host" ] && [ $waited -lt 60 ]; do sleep 0.5; waited=$((waited + 1)); done
  [ ! -e "$u_inst_host" ] || { echo "  $u_inst stayed:"; ls -la "$u_inst_host"; return 1; }
}

# The files a run may touch, each with its bytes' checksum, read-only bit and
# DOS attributes (Wine keeps hidden and system in an extended attribute).
u_file_state() {
  python3 - "$u_inst_host" "$drive_c/windows" "$drive_c/windows/syswow64" "$drive_c/windows/system32" <<'PY'
import hashlib, os, sys
for top in sys.argv[1:]:
    deep = top == sys.argv[1]
    for folder, dirs, files in os.walk(top) if deep else [(top, [], os.listdir(top))]:
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            if not deep and not name.lower().startswith("kvlgrid"):
                continue
            try:
                attrib = os.getxattr(path, "user.DOSATTRIB").decode(errors="replace")
            except OSError:
                attrib = "-"
            with open(path, "rb") as f:
                digest = hashlib.md5(f.read()).hexdigest()
            writable = os.stat(path).st_mode & 0o222 != 0
            print(path, digest, "rw" if writable else "ro", attrib)
        if deep:
            for name in dirs:
                print(os.path.join(folder, name), "folder")
PY
}
u_key_state() {
  local key
  for key in 'HKCU\Software\Borland\Delphi\5.0\Known packages' 'HKCU\Software\Borland\Delphi\5.0\Library' \
    'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
    echo "[$key]"
    wine reg query "$key" /s 2>/dev/null | tr -d '\r' | sort
  done
}

# The process of an unattended installation ended from outside (kill -9)
# part-way through a data file big enough to be caught in the middle: its
# journal is there and the machine half changed. The next start of the
# program (an uninstall of that folder) puts everything back first: the
# files with their attributes, the original the run had renamed to .kvlbak,
# the IDE's values; its log says so, and the uninstall then finds nothing.
u_row_killed() {
  u_seed ides-installed.inc || return 1
  # The sample with many incompressible files at its end.
  local big=$KVL_WINE_ROOT/e2e/killed data=$drive_c/kvl-e2e/setup/$data_name n
  rm -rf "$big" && mkdir -p "$big/files" && cp -r "$sample"/. "$big/"
  for n in $(seq -w 1 40); do
    head -c 300000 /dev/urandom >"$big/files/big$n.bin"
    echo "[common_files]\\[installpath]\\Big\\big$n.bin = files/big$n.bin" >>"$big/kvlgrid.manifest"
  done
  "$kvlpack" create "$big/kvlgrid.manifest" "$data" >/dev/null || { echo "  cannot pack the big sample"; return 1; }
  # The user's readme where the library's goes, hidden (a read-only one fails
  # the installation before anything is moved).
  mkdir -p "$u_inst_host"
  echo "the user's own readme" >"$u_inst_host/Readme.txt"
  (cd "$drive_c" && wine cmd /c attrib +h "$u_inst\\Readme.txt" >/dev/null 2>&1)
  local files_before keys_before
  files_before=$(u_file_state)
  keys_before=$(u_key_state)
  grep -F "Readme.txt" <<<"$files_before" | grep -F " rw 0x2" >/dev/null ||
    { echo "  the readme is not hidden:"; echo "$files_before"; return 1; }

  local pid waited=0 jnl=$u_inst_host/inst.jnl
  (cd "$drive_c/kvl-e2e/setup" && exec wine "$u_root\\setup\\kvlsetup.exe" /VERYSILENT /ACCEPTLICENSE \
    "/DIR=$u_inst" /IDE=delphi5 /PACKAGES=yes >/dev/null 2>&1) &
  pid=$!
  # Ended once it has begun the big files: the readme, the package and the
  # search path are changed by then.
  until grep -aF 'big03.bin' "$jnl" >/dev/null 2>&1; do
    kill -0 "$pid" 2>/dev/null || {
      wait "$pid"
      echo "  the run ended (exit code $?) before it could be ended:"
      ls -la "$u_inst_host" "$u_inst_host/Big" 2>&1 | head -20
      return 1
    }
    [ $waited -lt 2400 ] || { kill -9 "$pid"; echo "  the run never reached the big files"; return 1; }
    sleep 0.05
    waited=$((waited + 1))
  done
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  [ -f "$jnl" ] || { echo "  no journal after the end"; return 1; }
  ls "$u_inst_host" | grep -ixF readme.txt.kvlbak >/dev/null || { echo "  the readme was not set aside"; ls -la "$u_inst_host"; return 1; }
  [ "$(u_file_state)" != "$files_before" ] || { echo "  the run had changed no file"; return 1; }
  [ "$(u_key_state)" != "$keys_before" ] || { echo "  the run had changed no value"; return 1; }
  wine reg query 'HKCU\Software\KVL Installer\Runs in progress' 2>/dev/null | tr -d '\r' | grep -F "$u_inst\\" >/dev/null ||
    { echo "  the run is not on the list of runs in progress"; return 1; }

  local code
  (cd "$drive_c" && timeout 120 wine "$u_root\\setup\\kvlsetup.exe" /UNINSTALL /VERYSILENT "/DIR=$u_inst" "/LOG=$u_log" >/dev/null 2>&1)
  code=$?
  if wine reg query 'HKCU\Software\KVL Installer' >/dev/null 2>&1; then
    wine reg delete 'HKCU\Software\KVL Installer' /f >/dev/null 2>&1
    echo "  the list of runs in progress stayed"
    return 1
  fi
  u_log_crlf && u_log_mentions "An installation into $u_inst\\ was ended before it finished; put back: " &&
    u_log_mentions "Box (message): \"An installation into $u_inst\\ was ended before it finished. What it had changed has been undone.\"" || return 1
  [ "$code" -eq 1 ] || { echo "  /UNINSTALL: exit code $code, expected 1 (nothing left to remove)"; return 1; }
  local files_after keys_after
  files_after=$(u_file_state)
  keys_after=$(u_key_state)
  [ "$files_after" = "$files_before" ] || { echo "  files differ from before:"; diff <(echo "$files_before") <(echo "$files_after") | head -20; return 1; }
  [ "$keys_after" = "$keys_before" ] || { echo "  keys differ from before:"; diff <(echo "$keys_before") <(echo "$keys_after") | head -20; return 1; }
}

for u_row in install no_accept_license unknown_switch misspelt_verysilent silent_bad_value \
  other_installers_switches damaged_data damaged_entry ide_missing no_ide_at_all uninstall killed; do
  ROW_PREPARE=prepare_setup_folder run_row "unattended-${u_row//_/-}" "u_row_$u_row" "$u_log_host"
done
