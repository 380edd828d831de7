// kvlsetup.exe: the program entry. It narrows where DLLs may come from before
// anything else runs (an installer is often started from a download folder
// that holds other files), then reads the command line and hands the Windows
// services and (unless no window is wanted) the window toolkit to the program.
#include "platform/win32/windows_api.h"  // <windows.h> without its file-name macros

#include <exception>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/program.h"
#include "archive/failure_text.h"
#include "platform/win32/environment_win32.h"
#include "platform/win32/newer_windows.h"
#include "platform/win32/win32_desktop.h"
#include "platform/win32/win32_dialogs.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_program_file.h"
#include "platform/win32/win32_program_removal.h"
#include "platform/win32/win32_registry.h"
#include "platform/win32/win32_run_locks.h"
#include "ui/win32/win32_backend.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  platform::RestrictDllSearch();
  // The window toolkit's DLLs, before it needs them: the common controls,
  // the rich-text box, and the transparent blit of the logo.
  platform::LoadSystemLibrary("comctl32.dll");
  platform::LoadSystemLibrary("riched20.dll");
  platform::LoadSystemLibrary("msimg32.dll");

  platform::Win32FileSystem files;
  platform::Win32Registry registry;
  // The engine's pump routes messages as the toolkit's own loop does, so that
  // the keyboard works in the wizard while an installation runs.
  platform::Win32Desktop desktop(&ui::win32::Win32Backend::Dispatch);
  platform::Win32Dialogs dialogs;
  platform::Win32Environment environment;
  platform::Win32ProgramRemoval program_removal;
  platform::Win32RunLocks run_locks;
  // The program's own file, held open from here on: a setup program reads its
  // payload through this handle only.
  platform::Win32ProgramFile program_file(GetModuleHandleW(nullptr));
  app::AppServices services{files,       registry,         desktop,    dialogs,
                            environment, &program_removal, &run_locks, &program_file};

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
      dialogs.Show(platform::DialogKind::Failure, archive::FailureText(error),
                   platform::DialogButtons::Ok);
  } catch (...) {
    if (backend) {
      dialogs.Show(platform::DialogKind::Failure, "Unknown failure.", platform::DialogButtons::Ok);
    }
  }
  return 1;
}
