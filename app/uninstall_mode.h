// /UNINSTALL: the one place the command line hands an uninstall to. The
// uninstall itself is not part of this program yet, so the hook says so and
// ends with exit code 1; nothing is changed.
#pragma once

#include "app/app_services.h"
#include "app/command_line.h"
#include "app/diagnostic_log.h"
#include "platform/dialogs.h"

namespace app {

extern const char* const kUninstallNotAvailable;

// Runs the uninstall that /UNINSTALL asks for; returns the exit code.
int RunUninstallMode(const AppServices& services, const CommandLineSettings& settings,
                     platform::Dialogs& boxes, DiagnosticLog& log);

}  // namespace app
