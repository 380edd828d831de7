# Sourced by tests/e2e/run.sh: the single setup program that `kvlpack bundle
# --setup` writes, alone in an empty folder, run with switches straight from
# the shell: unsigned and signed with a throwaway certificate (osslsigncode),
# then damaged after signing. Each row also removes the installation through
# its entry in the list of installed programs. Uses run.sh's set-up
# (make_single_setup, prepare_single_setup, single_setup_name, driver_exe,
# drive_c, work, e2e, run_row) and its passed/failed counts.

s_root='C:\kvl-e2e'
s_inst='C:\kvl-e2e\GridPack'
s_log='C:\kvl-e2e\setup.log'
s_inst_host=$drive_c/kvl-e2e/GridPack
s_log_host=$drive_c/kvl-e2e/setup.log
s_setup_host=$drive_c/kvl-e2e/setup/$single_setup_name
s_cert=$work/signing

s_seed() {
  timeout $((60 * ${E2E_TIME_FACTOR:-1})) wine "$driver_exe" \
    "$(kvl_winpath "$e2e/scenarios/common/fresh-machine.inc")" \
    "$(kvl_winpath "$e2e/scenarios/common/ides-installed.inc")" >/dev/null 2>&1 || { echo "  seeding failed"; return 1; }
}

s_install() {  # EXPECTED-EXIT-CODE
  local code
  (cd "$drive_c/kvl-e2e/setup" && timeout $((120 * ${E2E_TIME_FACTOR:-1})) wine "$s_root\\setup\\$single_setup_name" \
    /VERYSILENT /ACCEPTLICENSE "/DIR=$s_inst" /IDE=delphi5 /PACKAGES=yes "/LOG=$s_log" >/dev/null 2>&1)
  code=$?
  [ "$code" -eq "$1" ] || { echo "  exit code $code, expected $1"; tr -d '\r' <"$s_log_host" | tail -15; return 1; }
}

s_log_mentions() { tr -d '\r' <"$s_log_host" | grep -F -- "$1" >/dev/null || { echo "  the log does not mention: $1"; tr -d '\r' <"$s_log_host" | tail -15; return 1; }; }

# The installation is there, made from nothing but the setup program.
s_installed() {
  cmp -s "$s_inst_host/readme.txt" "$sample/files/readme.txt" || { echo "  readme.txt differs"; return 1; }
  [ -f "$s_inst_host/kvluninst.exe" ] || { echo "  no uninstaller copy"; return 1; }
  local copy setup
  copy=$(stat -c %s "$s_inst_host/kvluninst.exe")
  setup=$(stat -c %s "$s_setup_host")
  [ "$copy" -lt "$setup" ] || { echo "  the uninstaller copy ($copy bytes) is not smaller than the setup ($setup)"; return 1; }
  echo "  setup $setup bytes, uninstaller copy $copy bytes"
}

# As the list of installed programs does: the entry's UninstallString, run
# unattended; afterwards nothing of the installation and no entry is left.
s_uninstall_through_entry() {
  local list='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' command exe code waited=0
  command=$(wine reg query "$list" /s 2>/dev/null | tr -d '\r' | grep -F UninstallString | grep -F "$s_inst\\" | head -1)
  exe=$(printf '%s' "$command" | sed -n 's/.*REG_SZ *"\([^"]*\)".*/\1/p')
  [ -n "$exe" ] || { echo "  no installed-programs entry names $s_inst"; return 1; }
  (cd "$drive_c" && timeout 120 wine "$exe" /UNINSTALL /VERYSILENT "/LOG=$s_log" >/dev/null 2>&1)
  code=$?
  [ "$code" -eq 0 ] || { echo "  uninstall: exit code $code"; return 1; }
  while [ -e "$s_inst_host" ] && [ $waited -lt 60 ]; do sleep 0.5; waited=$((waited + 1)); done
  [ ! -e "$s_inst_host" ] || { echo "  $s_inst stayed:"; ls -la "$s_inst_host"; return 1; }
  [ ! -e "$drive_c/windows/kvlgrid.ini" ] || { echo "  kvlgrid.ini stayed"; return 1; }
  ! wine reg query "$list" /s 2>/dev/null | tr -d '\r' | grep -F "$s_inst\\" >/dev/null || { echo "  the entry stayed"; return 1; }
}

# A throwaway code-signing certificate, made once per run.
s_certificate() {
  [ -f "$s_cert/cert.pem" ] && return 0
  mkdir -p "$s_cert"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$s_cert/key.pem" -out "$s_cert/cert.pem" -days 2 \
    -subj "/CN=KVL e2e throwaway signer" -addext "extendedKeyUsage=codeSigning" \
    -addext "keyUsage=digitalSignature" >/dev/null 2>&1 || { echo "  openssl cannot make a certificate"; return 1; }
}
# osslsigncode cannot write over its input: the command signs to a new file
# and moves it over the old; the file's path reaches the shell as $1 only.
s_sign_command() {
  printf '%s' "sh -c 'osslsigncode sign -certs \"$s_cert/cert.pem\" -key \"$s_cert/key.pem\" -h sha256 -n \"KVL e2e\" -in \"\$1\" -out \"\$1.signed\" >/dev/null && mv \"\$1.signed\" \"\$1\"' sign {file}"
}
s_verify() { osslsigncode verify -CAfile "$s_cert/cert.pem" -in "$1" >/dev/null 2>&1; }

s_row_alone() {
  s_seed || return 1
  make_single_setup "$work/$single_setup_name" && prepare_single_setup || { echo "  bundle failed"; return 1; }
  [ "$(ls "$drive_c/kvl-e2e/setup")" = "$single_setup_name" ] || { echo "  the folder holds more than the setup"; return 1; }
  s_install 0 && s_installed || return 1
  cmp -s "$s_inst_host/kvluninst.exe" "$drive_c/kvl-e2e/expected/kvluninst.exe" ||
    { echo "  the uninstaller copy is not the setup's program part, marked as the uninstaller"; return 1; }
  s_log_mentions "Exit code: 0 (installed)" && s_uninstall_through_entry
}

s_row_signed() {
  s_seed && s_certificate || return 1
  make_single_setup "$work/$single_setup_name" --sign-command "$(s_sign_command)" && prepare_single_setup ||
    { echo "  bundle --sign-command failed"; return 1; }
  s_verify "$s_setup_host" || { echo "  osslsigncode verify fails on the setup"; return 1; }
  s_install 0 && s_installed || return 1
  s_verify "$s_inst_host/kvluninst.exe" || { echo "  the uninstaller copy is not signed"; return 1; }
  s_uninstall_through_entry
}

s_row_damaged_after_signing() {
  s_seed && s_certificate || return 1
  make_single_setup "$work/$single_setup_name" --sign-command "$(s_sign_command)" && prepare_single_setup ||
    { echo "  bundle --sign-command failed"; return 1; }
  local payload
  payload=$(payload_offset "$s_setup_host")
  # One byte of the payload, well inside it.
  printf 'X' | dd of="$s_setup_host" bs=1 seek=$((payload + 2000)) conv=notrunc status=none
  ! s_verify "$s_setup_host" || { echo "  osslsigncode verify still passes"; return 1; }
  s_install 1 || return 1
  [ ! -e "$s_inst_host" ] || { echo "  $s_inst was made"; return 1; }
  s_log_mentions "The setup program is damaged: the payload does not match its SHA-256 digest" &&
    s_log_mentions "Exit code: 1 ("
}

# As someone who edits a setup does: one byte of the payload changed and the
# trailer's payload digest recomputed, so that the setup's own check holds;
# a signature stays as it was.
s_edit_payload() {  # SETUP
  python3 - "$1" <<'PY'
import hashlib, struct, sys
path = sys.argv[1]
f = bytearray(open(path, 'rb').read())
pe = struct.unpack_from('<I', f, 60)[0]
cert, cert_size = struct.unpack_from('<II', f, pe + 24 + 96 + 32)
end = cert if cert else len(f)
while f[end - 1] == 0:
    end -= 1
trailer = end - 104
offset, size = struct.unpack_from('<QQ', f, trailer + 16)
f[offset + 2000] ^= 0x20
f[trailer + 64:trailer + 96] = hashlib.sha256(f[offset:offset + size]).digest()
open(path, 'wb').write(f)
PY
}

# A signed setup whose payload was replaced and its digests recomputed, the
# signature left: the system's trust check finds the signature broken.
s_row_payload_replaced_under_signature() {
  s_seed && s_certificate || return 1
  make_single_setup "$work/$single_setup_name" --sign-command "$(s_sign_command)" && prepare_single_setup ||
    { echo "  bundle --sign-command failed"; return 1; }
  s_edit_payload "$s_setup_host" || { echo "  the payload cannot be edited"; return 1; }
  s_install 1 || return 1
  [ ! -e "$s_inst_host" ] || { echo "  $s_inst was made"; return 1; }
  s_log_mentions "The setup program's signature does not hold: " && s_log_mentions "Exit code: 1 ("
}

# The vendor-signed uninstaller copy, renamed as a setup and put beside
# settings, a licence and a data file of anyone's making: it installs none.
s_row_uninstaller_copy_as_setup() {
  s_seed && s_certificate || return 1
  make_single_setup "$work/$single_setup_name" --sign-command "$(s_sign_command)" && prepare_single_setup ||
    { echo "  bundle --sign-command failed"; return 1; }
  s_install 0 || return 1
  local planted=$drive_c/kvl-e2e/planted code
  mkdir -p "$planted"
  cp "$s_inst_host/kvluninst.exe" "$planted/Setup.exe"
  cp "$sample/kvlsetup.ini" "$planted/Setup.ini"
  cp "$sample/$(ini_value LicenseFile)" "$sample/$(ini_value InfoFile)" "$work/$data_name" "$planted/"
  s_uninstall_through_entry || return 1
  (cd "$planted" && timeout $((120 * ${E2E_TIME_FACTOR:-1})) wine 'C:\kvl-e2e\planted\Setup.exe' \
    /VERYSILENT /ACCEPTLICENSE "/DIR=$s_inst" /IDE=delphi5 /PACKAGES=yes "/LOG=$s_log" >/dev/null 2>&1)
  code=$?
  [ "$code" -eq 1 ] || { echo "  exit code $code, expected 1"; return 1; }
  [ ! -e "$s_inst_host" ] || { echo "  $s_inst was made"; return 1; }
  s_log_mentions "it installs nothing"
}

# The setup's file swapped at its path after the program started (before its
# first instruction): the program reads nothing of the other file.
s_row_swapped_after_start() {
  s_seed || return 1
  make_single_setup "$work/$single_setup_name" && prepare_single_setup || { echo "  bundle failed"; return 1; }
  local other=$work/other.exe ready=$drive_c/kvl-e2e/ready go=$drive_c/kvl-e2e/go code
  cp "$s_setup_host" "$other" && s_edit_payload "$other" || { echo "  no other setup"; return 1; }
  rm -f "$ready" "$go"
  (cd "$drive_c/kvl-e2e/setup" && timeout $((120 * ${E2E_TIME_FACTOR:-1})) wine "$suspended_exe" \
    'C:\kvl-e2e\ready' 'C:\kvl-e2e\go' "$s_root\\setup\\$single_setup_name" \
    /VERYSILENT /ACCEPTLICENSE "/DIR=$s_inst" /IDE=delphi5 /PACKAGES=yes "/LOG=$s_log" >/dev/null 2>&1) &
  local starter=$! waited=0
  while [ ! -e "$ready" ] && [ $waited -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
  [ -e "$ready" ] || { echo "  the setup did not start"; wait $starter; return 1; }
  mv "$s_setup_host" "$s_setup_host.moved" && cp "$other" "$s_setup_host" && touch "$go"
  wait $starter
  code=$?
  [ "$code" -eq 1 ] || { echo "  exit code $code, expected 1"; tr -d '\r' <"$s_log_host" | tail -15; return 1; }
  [ ! -e "$s_inst_host" ] || { echo "  $s_inst was made"; return 1; }
  s_log_mentions "The setup program cannot be read as the program that runs: "
}

for s_row in alone signed damaged_after_signing payload_replaced_under_signature \
  uninstaller_copy_as_setup swapped_after_start; do
  run_row "setup-${s_row//_/-}" "s_row_$s_row" "$s_log_host"
done
