// kvlsetup.exe starts on Windows XP only if every function it imports exists
// there. The C++ runtime's thread library calls GetTickCount64 (Windows Vista)
// through its import pointer; the pointer is defined here instead, so that the
// function stays out of the import table, and it points at a stand-in that
// looks the function up at run time and falls back on GetTickCount
// (platform/win32/newer_windows.h). scripts/check-program.sh checks the table.
#include "platform/win32/newer_windows.h"

#if defined(__i386__)
namespace {

ULONGLONG WINAPI TickCount64StandIn() { return platform::TickCount64(); }

}  // namespace

// The name the linker gives the import pointer of a stdcall function without arguments.
extern "C" ULONGLONG(WINAPI* kvl_tick_count64_import)() __asm__("__imp__GetTickCount64@0");
ULONGLONG(WINAPI* kvl_tick_count64_import)() = TickCount64StandIn;
#endif
