# Sourced, not run: sets up a fresh Wine prefix for this run in a temp dir, one
# Xvfb display, and a wineserver that stays up, so that tests start Windows
# programs in about 0.1 s each and nothing waits for a prompt.
#   source scripts/wine-env.sh   ->  WINEPREFIX, DISPLAY, WINEDEBUG set; kvl_wine_stop to end.

KVL_WINE_ROOT=${KVL_WINE_ROOT:-$(mktemp -d /tmp/kvl-wine.XXXXXX)}
export WINEPREFIX="$KVL_WINE_ROOT/prefix"
export WINEARCH=win64
export WINEDEBUG=-all,err+winediag
export WINEDLLOVERRIDES="mscoree,mshtml="
# Some kernels run no 32-bit programs (no IA32 emulation): Wine's 32-bit loader
# then fails with "Exec format error", and Wine can run 64-bit Windows programs
# only. KVL_WINE_BITS tells the scripts which Windows build to run (32 or 64);
# with 64, a `wine` shim first in PATH starts the 64-bit loader.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  export KVL_WINE_BITS=32
else
  export KVL_WINE_BITS=64
  mkdir -p "$KVL_WINE_ROOT/bin"
  for shim in wine wine-stable; do
    printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' >"$KVL_WINE_ROOT/bin/$shim"
    chmod +x "$KVL_WINE_ROOT/bin/$shim"
  done
  export WINELOADER=/usr/lib/wine/wine64
  case ":$PATH:" in *":$KVL_WINE_ROOT/bin:"*) ;; *) export PATH="$KVL_WINE_ROOT/bin:$PATH" ;; esac
  echo "wine-env: this kernel cannot run 32-bit programs; Wine runs 64-bit Windows programs only here: use the windows64 preset (build/windows64) for tests" >&2
fi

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
