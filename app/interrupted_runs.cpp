/*
 * Has the runs on the machine's in-progress list put back at start-up and tells the user and the
 * log about each. PutBackInterruptedRuns first gathers the folders a journal may reach, with the
 * package folders of the detected IDEs among them, and then passes each recovered run to
 * TellInterruptedRun. AnotherRunMessage only builds a text and changes nothing.
 */
#include "app/interrupted_runs.h"

#include "app/undo_messages.h"
#include "archive/runs_in_progress.h"
#include "ide/detection.h"

namespace app {

void TellInterruptedRun(const std::string& install_dir, const archive::UndoReport& report,
                        platform::Dialogs& boxes, DiagnosticLog* log) {
  // The log is written before the box is shown, so the lines are there even if the run ends while
  // the box is open.
  if (log) {
    log->Write("An installation into " + install_dir +
               " was ended before it finished; put back: " + std::to_string(report.removed.size()) +
               " files and folders removed, " + std::to_string(report.stayed.size()) + " stayed");
    for (const archive::StayedItem& item : report.stayed) {
      log->Write("  stayed " + item.what + ": " + item.detail);
    }
  }
  boxes.Show(platform::DialogKind::Plain, InterruptedRunMessage(report, install_dir),
             platform::DialogButtons::Ok);
}

std::vector<std::string> PackageFoldersOfThisMachine(const AppServices& services) {
  std::vector<std::string> folders;
  const ide::DetectionResults found = ide::DetectInstalledIdes(
      services.registry, services.files, ide::KnownDocumentFolders(services.environment));
  for (const ide::DetectionResult& result : found) {
    for (const std::string* folder :
         {&result.package_folders.bpl_dir, &result.package_folders.dcp_dir}) {
      // Every detection result is looked at, whether its IDE counts as installed or not; a folder
      // is left out only when it is empty.
      if (!folder->empty()) folders.push_back(*folder);
    }
  }
  return folders;
}

std::string AnotherRunMessage(const std::string& install_dir) {
  return "Another installation into " + install_dir +
         " or for the same IDE is running. Nothing was changed. Wait until it has finished, "
         "then start again.";
}

void PutBackInterruptedRuns(const AppServices& services, platform::Dialogs& boxes,
                            DiagnosticLog* log) {
  // A journal may reach the machine's Windows folders and any IDE's.
  const archive::RecordFolders machine{{},
                                       services.environment.WindowsDirectory(),
                                       services.environment.SystemDirectory(),
                                       PackageFoldersOfThisMachine(services)};
  // The whole list is recovered before the loop starts, so no open box holds up the putting back
  // of a later run.
  for (const archive::RecoveredRun& run : archive::RecoverRunsInProgress(
           machine, services.files, services.registry, services.run_locks)) {
    TellInterruptedRun(run.install_dir, run.report, boxes, log);
  }
}

}  // namespace app
