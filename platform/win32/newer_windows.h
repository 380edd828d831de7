// The functions of later Windows versions that the program uses. The program
// runs on Windows XP too, whose system DLLs lack them, so none is imported:
// each is looked up at run time, and each use below has the fallback that
// older systems take. Windows-only.
#pragma once

#include <cstdint>

#include "platform/win32/windows_api.h"

namespace platform {

// The looked-up functions; a null pointer means the system lacks it.
struct NewerWindows {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  using GetTickCount64Fn = ULONGLONG(WINAPI*)();
  using RegDeleteKeyExAFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);

  // Windows 8, or 7 with its loader update; with it come the
  // LOAD_LIBRARY_SEARCH_* flags of LoadLibraryEx.
  SetDefaultDllDirectoriesFn set_default_dll_directories = nullptr;
  // Windows 10 (1607): the DPI of each monitor.
  GetDpiForWindowFn get_dpi_for_window = nullptr;
  AdjustWindowRectExForDpiFn adjust_window_rect_ex_for_dpi = nullptr;
  // Windows Vista.
  GetTickCount64Fn get_tick_count64 = nullptr;
  // Windows Vista (and the 64-bit XP): a key deleted in a chosen registry view.
  RegDeleteKeyExAFn reg_delete_key_ex = nullptr;

  // What this system has, looked up once.
  static const NewerWindows& OfThisSystem();
  // None of them, as on Windows XP: every use takes its fallback.
  static NewerWindows None() { return {}; }
};

// DLLs load from the system directory only. SetDllDirectoryA("") drops the
// current directory from the search on every system; where the system knows
// SetDefaultDllDirectories, the search is narrowed to the system directory.
void RestrictDllSearch(const NewerWindows& system = NewerWindows::OfThisSystem());

// Loads a DLL from the system directory: by the search flag where the system
// knows it, else by its full path. Null when it cannot be loaded.
HMODULE LoadSystemLibrary(const char* name,
                          const NewerWindows& system = NewerWindows::OfThisSystem());

// The DPI of the monitor that shows `window` where the system tells it per
// monitor; else `fallback` (the system's DPI).
int WindowDpi(HWND window, int fallback, const NewerWindows& system = NewerWindows::OfThisSystem());

// The window rectangle around a client rectangle for a window of these
// styles, at `dpi` where the system can say; else at the system's DPI.
void AdjustFrameForDpi(RECT& rect, DWORD style, DWORD ex_style, int dpi,
                       const NewerWindows& system = NewerWindows::OfThisSystem());

// Milliseconds since the system started, in 64 bits. Where the system lacks
// GetTickCount64, GetTickCount's 32 bits are carried past their wrap (every
// 49.7 days), which holds as long as it is called at least once a wrap.
std::uint64_t TickCount64(const NewerWindows& system = NewerWindows::OfThisSystem());

// Deletes a key that has no subkeys, in the registry view `view`
// (KEY_WOW64_32KEY) where the system has views. A 32-bit Windows XP has one
// view and lacks RegDeleteKeyExA: RegDeleteKeyA deletes there.
LONG DeleteRegistryKey(HKEY parent, const char* path, REGSAM view,
                       const NewerWindows& system = NewerWindows::OfThisSystem());

// The 64-bit count that follows `last` when GetTickCount now says `now`: the
// high half goes up by one when the low half has wrapped.
std::uint64_t ExtendTickCount(std::uint64_t last, std::uint32_t now);

}  // namespace platform
