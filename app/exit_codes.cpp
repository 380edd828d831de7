#include "app/exit_codes.h"

namespace app {

const char* ExitCodeMeaning(int code) {
  switch (code) {
    case kExitInstalled:
      return "installed";
    case kExitStartupFailed:
      return "bad command line, or start-up could not go on";
    case kExitCancelledBeforeInstall:
      return "cancelled before the installation began";
    case kExitNoIde:
      return "no IDE to install into";
    case kExitInstallFailed:
      return "the installation failed and was rolled back";
    case kExitCancelledDuringInstall:
      return "cancelled during the installation, rolled back";
    case kExitIdeRunning:
      return "an IDE window is open";
    case kExitIdeNeverStarted:
      return "the IDE was never started: start it once first";
    case kExitNoPackageFolder:
      return "the IDE's package folder cannot be found";
  }
  return "unknown";
}

const char* UninstallExitCodeMeaning(int code) {
  switch (code) {
    case kExitUninstalled:
      return "uninstalled";
    case kExitNothingUninstalled:
      return "no installation record, or a damaged one: nothing removed";
    case kExitUninstallNotConfirmed:
      return "not confirmed: nothing removed";
    case kExitPartlyUninstalled:
      return "uninstalled, but something could not be removed";
    case kExitUninstallIdeRunning:
      return "an IDE window is open: nothing removed";
  }
  return "unknown";
}

}  // namespace app
