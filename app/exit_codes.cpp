/*
 * Turns exit codes into words. The installation's codes come from one table, which serves both the
 * single lookup and the help paragraph, while an uninstall has its own switch.
 */
#include "app/exit_codes.h"

namespace app {

const char* ExitCodeMeaning(int code) {
  for (const ExitCodeMeaningRow& row : kExitCodeMeanings) {
    if (row.code == code) return row.meaning;
  }
  return "unknown";
}

std::string ExitCodesHelp() {
  std::string help = "Exit codes:";
  for (const ExitCodeMeaningRow& row : kExitCodeMeanings) {
    // The row with code 0 gets a blank and the others "; ", so that row has to stay first in the
    // table: "Exit codes: 0 installed; 1 bad command line...".
    help += std::string(row.code == kExitInstalled ? " " : "; ") + std::to_string(row.code) + " " +
            row.meaning;
  }
  return help + ".";
}

// Numbers overlap with the installation's but the words differ: 4 is a rollback there and a
// partial removal here.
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
