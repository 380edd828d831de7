// The machine's list of runs in progress, so that the next start of the
// program finds a run whose process was ended from outside without knowing
// where it installed. A run names its install directory under the current
// user's key kRunsInProgressKey (one value each: the directory as the name,
// its journal's path as the text) before its first change, and takes the name
// out once its journal is settled; the key and its parents go again when that
// leaves them empty. So a machine where nothing was interrupted shows nothing
// of it after a run.
//
// Keeping the list is a help, never a condition: a registry that refuses
// these writes leaves the run as it would be without them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/record_check.h"
#include "archive/rollback.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace archive {

inline constexpr const char* kRunsInProgressKey = "\\Software\\KVL Installer\\Runs in progress";

// Names the install directory (ending with a backslash). Never throws.
void EnterRunInProgress(platform::Registry& registry, const std::string& install_dir);
// Takes the name out, and the key levels it leaves empty. Never throws.
void LeaveRunInProgress(platform::Registry& registry, const std::string& install_dir);
// The install directories named, as they were entered.
std::vector<std::string> RunsInProgress(platform::Registry& registry);

// An interrupted run found at start-up and put back.
struct RecoveredRun {
  std::string install_dir;
  UndoReport report;
};

// Puts back the run of every directory on the list that still holds its
// journal (RecoverInterruptedRun, with the machine's folders and each
// directory as the install directory), the newest entry first, and takes
// every name out. Never throws.
std::vector<RecoveredRun> RecoverRunsInProgress(const RecordFolders& machine,
                                                platform::FileSystem& files,
                                                platform::Registry& registry);

}  // namespace archive
