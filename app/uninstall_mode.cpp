#include "app/uninstall_mode.h"

#include "app/exit_codes.h"

namespace app {

const char* const kUninstallNotAvailable =
    "Uninstalling is not available in this version of the installer: /UNINSTALL changes "
    "nothing.";

int RunUninstallMode(const AppServices&, const CommandLineSettings&, platform::Dialogs& boxes,
                     DiagnosticLog& log) {
  log.Write("Uninstall: not available in this version");
  boxes.Show(platform::DialogKind::Error, kUninstallNotAvailable, platform::DialogButtons::Ok);
  return kExitStartupFailed;
}

}  // namespace app
