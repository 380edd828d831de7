/*
 * Removes recorded installations from an install directory and reports what went and what stayed.
 * Uninstall loads the record, splits the selected installations off it newest first, and only then
 * undoes the resulting logs against the file system and registry. What was deleted or had to stay
 * collects in one report across the walks. At the end the shortened record is either saved again
 * or, when no installation is left, deleted with its log and digest.
 */
#include "archive/uninstall.h"

#include <exception>

#include "archive/installations.h"
#include "archive/shared_entries.h"

namespace archive {

bool FileChangedSinceInstallation(platform::FileSystem& files, const FileWritten& file) {
  const std::optional<platform::FileStatus> status = files.StatFile(file.path);
  if (!status) return false;  // gone already: nothing to keep
  // Without a stamp there is nothing to compare, so the file counts as changed.
  if (!file.stamp) return true;
  return FileStamp{status->size, status->write_time} != *file.stamp;
}

namespace {

// The record again, with the installations that stay, and its digest noted.
void SaveRemainingRecord(const Installations& installations, const std::string& install_dir,
                         const UninstallServices& services, UndoReport& report) {
  // By now the files are already undone, so a failed save becomes an item in the report; an
  // exception passing through would lose the report.
  try {
    SaveNotedInstallRecord(installations, install_dir, services.files, services.registry);
  } catch (const std::exception& error) {
    report.stayed.push_back(StayedItem{install_dir + kInstallRecordFileName,
                                       StayedItem::Reason::RecordUnusable, error.what()});
  }
}

// The last installation has gone: its record, its digest and inst.log go.
void DeleteRecordAndLog(const std::string& install_dir, const UninstallServices& services,
                        UndoReport& report) {
  for (const char* name : {kInstallRecordFileName, kInstallLogFileName}) {
    const std::string path = install_dir + name;
    // A file that is already missing is neither removed nor reported as left behind.
    if (!services.files.FileExists(path)) continue;
    if (services.files.DeleteFile(path)) {
      report.removed.push_back(path);
    } else {
      report.stayed.push_back(
          StayedItem{path, StayedItem::Reason::CannotDelete, "cannot be deleted"});
    }
  }
  // The digest is dropped only once the record file is gone. If the record could not be deleted,
  // the short circuit keeps its digest too.
  if (!services.files.FileExists(install_dir + kInstallRecordFileName) &&
      !ForgetInstallRecord(install_dir, services.registry)) {
    report.stayed.push_back(StayedItem{std::string(kRecordDigestsKey) + "\\" + install_dir,
                                       StayedItem::Reason::RegistryRefused,
                                       "the record's digest cannot be deleted"});
  }
}

}  // namespace

UninstallResult Uninstall(const UninstallRequest& request, const UninstallServices& services) {
  UninstallResult result;
  RecordFolders folders = request.folders;
  folders.install_dir = request.install_dir;
  LoadedRecord record = LoadRecordForUninstall(folders, services.files, services.registry);
  result.record = record.status;
  result.record_problem = record.problem;
  if (record.status != LoadedRecord::Status::Loaded) return result;

  // The newest first, each taken out of the record while the older ones are
  // still in it, so that every one sees the layers it shares files with.
  Installations& installations = record.installations;
  std::vector<InstallLog> walks;
  // Counting down keeps the index valid while entries are taken out: with three installations i
  // runs 2, 1, 0.
  for (std::size_t i = installations.size(); i-- > 0;) {
    if (request.selects && !request.selects(installations[i])) continue;
    // Inserting at the front turns the newest-first walk into an oldest-first list. The copy has
    // to come before SplitOff takes the entry out.
    result.removed.insert(result.removed.begin(), installations[i]);
    // The count changes before anything is undone: an uninstall ended in
    // between leaves in place what others hold (archive/shared_entries.h).
    const HolderId holder{request.install_dir, installations[i].ide};
    walks.push_back(
        LeaveSharedEntries(services.registry, services.files, holder, SplitOff(installations, i)));
  }
  // Nothing selected: the status is Loaded but removed is empty, so Done() is false and the record
  // is not rewritten.
  if (walks.empty()) return result;

  UndoOptions options;
  options.changed_since_installation = request.changed_since_installation;
  if (!options.changed_since_installation) {
    options.changed_since_installation = [&](const FileWritten& file) {
      return FileChangedSinceInstallation(services.files, file);
    };
  }
  // The total spans the walks together, so the bar runs from 0 to 100 once and does not restart
  // per installation.
  std::size_t total = 0, walked = 0;
  for (const InstallLog& walk : walks) total += walk.size();
  options.on_step = [&](std::size_t, std::size_t) {
    ++walked;
    // Multiplying before dividing keeps the fraction: step 1 of 3 gives 33, where 1 / 3 would give
    // 0.
    request.progress.SetPosition(static_cast<int>(100ULL * walked / total));
  };
  request.progress.SetPosition(0);
  for (const InstallLog& walk : walks) {
    UndoReport report = UndoLog(walk, services.files, services.registry, options);
    for (std::string& path : report.removed) result.report.removed.push_back(std::move(path));
    for (StayedItem& item : report.stayed) result.report.stayed.push_back(std::move(item));
  }

  // SplitOff has shortened this list, so what it still holds is what stays.
  result.installations_remain = !installations.empty();
  if (result.installations_remain) {
    SaveRemainingRecord(installations, request.install_dir, services, result.report);
  } else {
    DeleteRecordAndLog(request.install_dir, services, result.report);
  }
  request.progress.SetPosition(100);
  return result;
}

}  // namespace archive
