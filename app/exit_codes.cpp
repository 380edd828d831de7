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
    help += std::string(row.code == kExitInstalled ? " " : "; ") + std::to_string(row.code) + " " +
            row.meaning;
  }
  return help + ".";
}

}  // namespace app
