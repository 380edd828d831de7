#include "archive/runs_in_progress.h"

#include <exception>

#include "archive/journal.h"

namespace archive {

using platform::RootKey;

void EnterRunInProgress(platform::Registry& registry, const std::string& install_dir) {
  try {
    registry.CreateKey(RootKey::CurrentUser, kRunsInProgressKey);
    registry.WriteString(RootKey::CurrentUser, kRunsInProgressKey, install_dir,
                         install_dir + kJournalFileName);
  } catch (const std::exception&) {
    // Without the entry only the next run into that directory, or its
    // uninstall, finds the journal.
    LeaveRunInProgress(registry, install_dir);
  }
}

void LeaveRunInProgress(platform::Registry& registry, const std::string& install_dir) {
  try {
    if (!registry.KeyExists(RootKey::CurrentUser, kRunsInProgressKey)) return;
    registry.DeleteValue(RootKey::CurrentUser, kRunsInProgressKey, install_dir);
    // Deepest level first; a level that holds anything else stops it.
    std::string level = kRunsInProgressKey;
    while (!level.empty() && registry.DeleteEmptyKey(RootKey::CurrentUser, level)) {
      level.erase(level.rfind('\\'));
    }
  } catch (const std::exception&) {
    // What stays is found again, and passed over, at the next start.
  }
}

std::vector<std::string> RunsInProgress(platform::Registry& registry) {
  try {
    return registry.ValueNames(RootKey::CurrentUser, kRunsInProgressKey);
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<RecoveredRun> RecoverRunsInProgress(const RecordFolders& machine,
                                                platform::FileSystem& files,
                                                platform::Registry& registry) {
  std::vector<RecoveredRun> recovered;
  // The newest entry first: where two interrupted runs changed the same value,
  // the older one's journal holds the value from before both.
  std::vector<std::string> runs = RunsInProgress(registry);
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    const std::string& install_dir = *it;
    std::optional<UndoReport> report;
    try {
      RecordFolders folders = machine;
      folders.install_dir = install_dir;
      report = RecoverInterruptedRun(folders, files, registry);
    } catch (const std::exception& failure) {
      report = UndoReport{};
      report->stayed.push_back(StayedItem{install_dir + kJournalFileName,
                                          StayedItem::Reason::CannotDelete, failure.what()});
    }
    LeaveRunInProgress(registry, install_dir);
    if (report) recovered.push_back(RecoveredRun{install_dir, std::move(*report)});
  }
  return recovered;
}

}  // namespace archive
