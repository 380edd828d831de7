# Sourced, not run: sets up a fresh Wine prefix for this run in a temp dir, one
# Xvfb display, and a wineserver that stays up, so that tests start Windows
# programs in about 0.1 s each and nothing waits for a prompt.
#   source scripts/wine-env.sh   ->  WINEPREFIX, DISPLAY, WINEDEBUG set; kvl_wine_stop to end.
# It also tells which Windows build Wine runs here (KVL_WIN_PRESET, below).

KVL_WINE_ROOT=${KVL_WINE_ROOT:-$(mktemp -d /tmp/kvl-wine.XXXXXX)}
export WINEPREFIX="$KVL_WINE_ROOT/prefix"
export WINEARCH=win64
export WINEDEBUG=-all,err+winediag
export WINEDLLOVERRIDES="mscoree,mshtml="
kvl_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# A shim folder whose `wine` starts the 64-bit loader directly: 64-bit programs
# then start without the 32-bit loader (which may run under an emulator).
mkdir -p "$KVL_WINE_ROOT/bin64"
for shim in wine wine-stable; do
  printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' >"$KVL_WINE_ROOT/bin64/$shim"
  chmod +x "$KVL_WINE_ROOT/bin64/$shim"
done
# kvl_wine64 COMMAND...: runs COMMAND with `wine` being the 64-bit loader.
kvl_wine64() { PATH="$KVL_WINE_ROOT/bin64:$PATH" WINELOADER=/usr/lib/wine/wine64 "$@"; }

# The Windows build that Wine runs here: the shipped 32-bit one (preset
# `windows`) where 32-bit programs run, natively or under scripts/with-i386.sh.
# Elsewhere Wine runs 64-bit Windows programs only: the same sources built
# 64-bit (preset `windows64`), and `wine` is the 64-bit loader.
#   KVL_WINE_BITS 32|64, KVL_WIN_PRESET, KVL_WIN_BUILD (its build folder).
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  export KVL_WINE_BITS=32 KVL_WIN_PRESET=windows
else
  export KVL_WINE_BITS=64 KVL_WIN_PRESET=windows64
  export WINELOADER=/usr/lib/wine/wine64
  case ":$PATH:" in *":$KVL_WINE_ROOT/bin64:"*) ;; *) export PATH="$KVL_WINE_ROOT/bin64:$PATH" ;; esac
  echo "wine-env: this kernel runs no 32-bit programs, so Wine runs the 64-bit build (windows64) here; run under scripts/with-i386.sh for the shipped 32-bit one" >&2
fi
export KVL_WIN_BUILD=${KVL_WIN_BUILD:-$kvl_root/build/$KVL_WIN_PRESET}

# kvl_ini_value FILE KEY: the value of KEY=VALUE in an ini file (no CR).
kvl_ini_value() { sed -n "s/^$2=//p" "$1" | tr -d '\r'; }
# kvl_winpath PATH: a Linux path as Wine's drive Z: shows it.
kvl_winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# Code page 1251 for the A functions (Cyrillic file names and texts).
if locale -a 2>/dev/null | grep -qi '^ru_RU.utf8$'; then export LANG=ru_RU.UTF-8 LC_MESSAGES=C; fi

kvl_start_xvfb() {
  if [ -n "${KVL_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then return; fi
  local n
  for n in 99 98 97 96 95 94; do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
      KVL_XVFB_PID=$!
      export DISPLAY=":$n"
      local i
      for i in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return; sleep 0.1; done
      return
    fi
  done
  echo "wine-env: no free X display" >&2
}

kvl_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    mkdir -p "$KVL_WINE_ROOT/clean"
    cp "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg "$WINEPREFIX"/userdef.reg "$KVL_WINE_ROOT/clean/"
  fi
}

# Starts the server and Wine's services outside any pipe that a caller (ctest)
# waits on: services inherit the output of the first program that starts them.
kvl_wine_warm() {
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Puts the registry back as it was after set-up (the server is stopped for it).
kvl_wine_reset_registry() {
  wineserver -k 2>/dev/null || true
  wineserver -w
  cp "$KVL_WINE_ROOT/clean/"*.reg "$WINEPREFIX/"
  kvl_wine_warm
}

kvl_wine_stop() {
  wineserver -k 2>/dev/null || true
  [ -n "${KVL_XVFB_PID:-}" ] && kill "$KVL_XVFB_PID" 2>/dev/null || true
  if [ -z "${KVL_KEEP_WINE_ROOT:-}" ]; then rm -rf "$KVL_WINE_ROOT"; fi
}

kvl_start_xvfb
kvl_wine_prefix
kvl_wine_warm
