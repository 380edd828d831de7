#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine (as root).
# Quiet and idempotent: a package that is already there is not fetched again.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(cmake g++ make googletest libgtest-dev clang clang-format libclang-rt-14-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools wine wine64 wine32:i386 xvfb xauth x11-utils
  imagemagick fonts-wine locales lhasa jlha-utils libarchive-tools p7zip-full valgrind python3
  osslsigncode openssl)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  updated=
fi
for p in "${packages[@]}"; do have "$p" || need+=("$p"); done
if [ ${#need[@]} -gt 0 ]; then
  echo "install-deps: installing ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# Cyrillic through the A functions needs the ANSI code page 1251 (ru_RU locale).
if ! locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then
  localedef -i ru_RU -f UTF-8 ru_RU.UTF-8 || true
fi

# Where the kernel runs no 32-bit programs, scripts/with-i386.sh runs them
# through qemu's user-mode emulator. Debian 12's own (7.2) takes minutes to
# start each Wine program; the backports' 10.x does not. It is fetched with a
# private package list, so that the machine's own sources stay as they are.
qemu_dir=/usr/local/lib/kvl-qemu
if ! /usr/lib/wine/wine --version >/dev/null 2>&1 && [ ! -x "$qemu_dir/qemu-i386" ]; then
  echo "install-deps: fetching qemu-i386 (bookworm-backports) into $qemu_dir" >&2
  mirror=$({
    grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' || true
    grep -hs '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | sed 's/\[[^]]*\]//' | awk '{print $2}' || true
  } | grep -E '/debian/?$' | head -1)
  [ -n "$mirror" ] || { echo "install-deps: no Debian mirror in the apt sources" >&2; exit 1; }
  apt_dir=$(mktemp -d)
  trap 'rm -rf "$apt_dir"' EXIT
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/deb"
  echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm-backports main" \
    >"$apt_dir/sources.list"
  private_apt=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::archives=$apt_dir/archives"
    -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
  apt-get "${private_apt[@]}" update -qq
  (cd "$apt_dir/deb" && apt-get "${private_apt[@]}" download -qq qemu-user/bookworm-backports)
  mkdir -p "$apt_dir/root" "$qemu_dir"
  dpkg-deb --fsys-tarfile "$apt_dir"/deb/qemu-user_*.deb | tar -x -C "$apt_dir/root" ./usr/bin/qemu-i386
  install -m 755 "$apt_dir/root/usr/bin/qemu-i386" "$qemu_dir/qemu-i386.new"
  mv "$qemu_dir/qemu-i386.new" "$qemu_dir/qemu-i386"
  ln -sfn qemu-i386 "$qemu_dir/i386-binfmt-P"
fi
