#!/usr/bin/env bash
# Runs a command where the kernel runs 32-bit x86 programs, which 32-bit Wine
# (and so the shipped kvlsetup.exe) needs:
#
#   bash scripts/with-i386.sh COMMAND [ARG...]
#
# Where the kernel runs them itself, the command runs as it is. Otherwise the
# command runs in a private user and mount namespace whose own binfmt_misc
# (Linux 6.7 and later) hands i386 programs to qemu's user-mode emulator
# (installed by scripts/install-deps.sh): nothing changes for the rest of the
# machine. Where that namespace cannot be had and this is a CI run as root, the
# handler is registered for the whole machine instead. Fails, saying why, when
# 32-bit programs cannot run at all.
set -euo pipefail

qemu_dir=${KVL_QEMU_DIR:-/usr/local/lib/kvl-qemu}
# qemu keeps argv[0] (the binfmt P flag) only when it is started under a name
# ending in -binfmt-P.
interpreter=$qemu_dir/i386-binfmt-P
# i386 ELF executables and shared objects (e_type 2 and 3 under the mask).
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

runs_i386() { /usr/lib/wine/wine --version >/dev/null 2>&1; }

# Registers the handler in the binfmt_misc mounted at $1 (mounting it first).
# F: the kernel opens the emulator now, so it serves in any mount namespace.
register() {
  local fs=$1
  [ -e "$fs/register" ] || mount -t binfmt_misc binfmt_misc "$fs"
  [ -e "$fs/kvl-i386" ] || printf ':kvl-i386:M::%s:%s:%s:OPF' "$magic" "$mask" "$interpreter" >"$fs/register"
}

# Set for the command when its 32-bit programs run under the emulator (slower).
if [ "${1:-}" = --in-namespace ]; then
  shift
  export KVL_I386_EMULATED=1
  register /proc/sys/fs/binfmt_misc
  runs_i386 || { echo "with-i386: the emulator is registered, yet 32-bit programs do not run" >&2; exit 1; }
  exec "$@"
fi

[ $# -gt 0 ] || { echo "usage: with-i386.sh COMMAND [ARG...]" >&2; exit 2; }
runs_i386 && exec "$@"

[ -x "$interpreter" ] || {
  echo "with-i386: this kernel runs no 32-bit programs and $interpreter is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
}
if unshare --user --map-root-user --mount --propagation private true 2>/dev/null &&
  unshare --user --map-root-user --mount --propagation private \
    sh -c 'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc' 2>/dev/null; then
  exec unshare --user --map-root-user --mount --propagation private -- bash "$0" --in-namespace "$@"
fi
if [ -n "${CI:-}" ] && [ "$(id -u)" = 0 ]; then
  echo "with-i386: no private binfmt_misc here (Linux 6.7 or later needed); registering the emulator for the whole machine" >&2
  register /proc/sys/fs/binfmt_misc
  runs_i386 || { echo "with-i386: 32-bit programs still do not run" >&2; exit 1; }
  export KVL_I386_EMULATED=1
  exec "$@"
fi
echo "with-i386: this kernel runs no 32-bit programs and gives no private binfmt_misc (Linux 6.7 or later needed)" >&2
exit 1
