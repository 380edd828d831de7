#!/usr/bin/env bash
# Makes tiny.exe, the tests' Windows program: a 32-bit PE with the version
# resource and the space for the vendor's version resource that kvlsetup.exe
# has, stripped and given a debug link as the build leaves kvlsetup.exe (so
# that a COFF string table of long section names follows the sections).
# Run it after changing tiny.rc or tiny.c; the result is kept in the repository.
set -euo pipefail
cd "$(dirname "$0")"
i686-w64-mingw32-windres tiny.rc -O coff -o tiny.res
i686-w64-mingw32-gcc -Os -nostdlib -Wl,--entry,_WinMainCRTStartup@0 -mwindows \
  tiny.c tiny.res -o tiny.exe
i686-w64-mingw32-objcopy --only-keep-debug tiny.exe tiny.debug
i686-w64-mingw32-strip --strip-all tiny.exe
i686-w64-mingw32-objcopy --add-gnu-debuglink=tiny.debug tiny.exe
rm tiny.res tiny.debug
