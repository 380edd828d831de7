// kvlsetup.exe: the program entry. It narrows where DLLs may come from before
// anything else runs (an installer is often started from a download folder
// that holds other files), then reads the command line and hands the Windows
// services and (unless no window is wanted) the window toolkit to the program.
#include <windows.h>

#include <exception>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/win32/environment_win32.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_dialogs.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_registry.h"
#include "ui/win32/win32_backend.h"

namespace {

// DLLs load from the system directory only. SetDefaultDllDirectories is looked
// up, as older systems lack it; SetDllDirectoryA("") drops the current
// directory from the search on every system.
void RestrictDllSearch() {
  SetDllDirectoryA("");
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto set_default = reinterpret_cast<SetDefaultDllDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set_default != nullptr) set_default(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RestrictDllSearch();
  // The window toolkit's DLLs, before it needs them: the common controls,
  // the rich-text box, and the transparent blit of the logo.
  ui::win32::LoadSystemLibrary("comctl32.dll");
  ui::win32::LoadSystemLibrary("riched20.dll");
  ui::win32::LoadSystemLibrary("msimg32.dll");

  platform::Win32FileSystem files;
  platform::Win32Registry registry;
  platform::Win32Desktop desktop;
  platform::Win32Dialogs dialogs;
  platform::Win32Environment environment;
  app::AppServices services{files, registry, desktop, dialogs, environment};

  const std::string command_line = GetCommandLineA();
  const app::ParsedCommandLine parsed = app::ParseCommandLine(command_line);
  // /VERYSILENT shows no window, so it gets no window toolkit either.
  std::optional<ui::win32::Win32Backend> backend;
  if (app::ShowsWindows(parsed)) backend.emplace(instance);
  try {
    return app::RunProgram(command_line, parsed, backend ? &*backend : nullptr, services);
  } catch (const std::exception& error) {
    // Nothing should reach here: the toolkit shows a handler's failure and
    // goes on. Should the start-up itself fail, say so, and fail.
    if (backend)
      dialogs.Show(platform::DialogKind::Failure, error.what(), platform::DialogButtons::Ok);
  } catch (...) {
    if (backend) {
      dialogs.Show(platform::DialogKind::Failure, "Unknown failure.", platform::DialogButtons::Ok);
    }
  }
  return 1;
}
