#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine (as root).
# Quiet and idempotent: a package that is already there is not fetched again.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(cmake g++ make googletest libgtest-dev clang libclang-rt-14-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools wine wine64 wine32:i386 xvfb xauth x11-utils
  imagemagick fonts-wine locales lhasa jlha-utils valgrind python3)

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
