// The world the installer's windows act on, handed to them at start-up so
// that the same windows run against Windows and against the in-process
// stand-ins of the native tests.
#pragma once

#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/program_file.h"
#include "platform/program_removal.h"
#include "platform/registry.h"
#include "platform/run_locks.h"

namespace app {

struct AppServices {
  platform::FileSystem& files;
  platform::Registry& registry;
  platform::Desktop& desktop;
  platform::Dialogs& dialogs;
  platform::Environment& environment;
  // How the uninstall removes its own program file; null where it cannot.
  platform::ProgramRemoval* program_removal = nullptr;
  // Keeps two runs off one install folder or IDE; null: runs are not locked.
  platform::RunLocks* run_locks = nullptr;
  // The running program's own file, opened at start-up; null: the program
  // reads itself by its path (the in-process worlds of the tests).
  platform::ProgramFile* program_file = nullptr;
};

}  // namespace app
