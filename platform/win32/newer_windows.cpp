/*
 * Finds newer system functions by name and puts each behind a call that uses it when present and
 * an older way otherwise. OfThisSystem fills one table on first use, and the other functions take
 * a table as a parameter, so passing None() sends them down the older way on any system.
 */
#include "platform/win32/newer_windows.h"

#include <atomic>
#include <string>

namespace platform {
namespace {

template <typename Function>
Function Lookup(const char* module, const char* name) {
  // Finds only a DLL that is already loaded, and loads nothing. OfThisSystem keeps its first
  // answers, so a function missed then counts as lacking for the rest of the run.
  HMODULE loaded = GetModuleHandleA(module);
  if (loaded == nullptr) return nullptr;
  // Through void*: a FARPROC does not convert to another function type directly.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

}  // namespace

const NewerWindows& NewerWindows::OfThisSystem() {
  static const NewerWindows system = [] {
    NewerWindows found;
    found.set_default_dll_directories =
        Lookup<SetDefaultDllDirectoriesFn>("kernel32.dll", "SetDefaultDllDirectories");
    found.get_dpi_for_window = Lookup<GetDpiForWindowFn>("user32.dll", "GetDpiForWindow");
    found.adjust_window_rect_ex_for_dpi =
        Lookup<AdjustWindowRectExForDpiFn>("user32.dll", "AdjustWindowRectExForDpi");
    found.get_tick_count64 = Lookup<GetTickCount64Fn>("kernel32.dll", "GetTickCount64");
    found.reg_delete_key_ex = Lookup<RegDeleteKeyExAFn>("advapi32.dll", "RegDeleteKeyExA");
    return found;
  }();
  return system;
}

LONG DeleteRegistryKey(HKEY parent, const char* path, REGSAM view, const NewerWindows& system) {
  if (system.reg_delete_key_ex != nullptr) return system.reg_delete_key_ex(parent, path, view, 0);
  return RegDeleteKeyA(parent, path);
}

void RestrictDllSearch(const NewerWindows& system) {
  SetDllDirectoryA("");
  if (system.set_default_dll_directories != nullptr)
    system.set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE LoadSystemLibrary(const char* name, const NewerWindows& system) {
  // The search flags came with SetDefaultDllDirectories; older systems refuse them.
  if (system.set_default_dll_directories != nullptr) {
    // A failed load is not final: it goes on to the attempt by full path.
    if (HMODULE loaded = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return loaded;
  }
  char directory[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryA((std::string(directory) + "\\" + name).c_str());
}

int WindowDpi(HWND window, int fallback, const NewerWindows& system) {
  // Zero stands both for a missing function and for a failed call, so either one gives the
  // fallback.
  const UINT dpi = system.get_dpi_for_window != nullptr ? system.get_dpi_for_window(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : fallback;
}

void AdjustFrameForDpi(RECT& rect, DWORD style, DWORD ex_style, int dpi,
                       const NewerWindows& system) {
  // A failed call also goes on to the older function. FALSE tells both that the window has no
  // menu.
  if (system.adjust_window_rect_ex_for_dpi != nullptr &&
      system.adjust_window_rect_ex_for_dpi(&rect, style, FALSE, ex_style, static_cast<UINT>(dpi))) {
    return;
  }
  AdjustWindowRectEx(&rect, style, FALSE, ex_style);
}

std::uint64_t ExtendTickCount(std::uint64_t last, std::uint32_t now) {
  std::uint64_t high = last >> 32;
  // With last 0x1FFFFFFF0 and now 0x10, the low half has dropped from 0xFFFFFFF0, so high goes
  // from 1 to 2 and the result is 0x200000010. An equal low half is no wrap.
  if (now < static_cast<std::uint32_t>(last)) ++high;
  return (high << 32) | now;
}

std::uint64_t TickCount64(const NewerWindows& system) {
  if (system.get_tick_count64 != nullptr) return system.get_tick_count64();
  // The last count handed out, so that the wrap shows; shared by all threads.
  static std::atomic<std::uint64_t> last{GetTickCount()};
  // The stored count must be read before the tick: a tick older than it would look like a wrap and
  // add 2^32 milliseconds.
  std::uint64_t seen = last.load();
  std::uint64_t next = ExtendTickCount(seen, GetTickCount());
  // Another thread may have moved on meanwhile: never step backwards.
  while (next > seen && !last.compare_exchange_weak(seen, next)) {
    // The failed exchange has put the current count into seen, so next is worked out again from
    // that and a fresh tick.
    next = ExtendTickCount(seen, GetTickCount());
  }
  return next > seen ? next : seen;
}

}  // namespace platform
